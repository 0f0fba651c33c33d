// TextRank keywords of one document, as jieba's textrank ranks them.
//
// The method:
//  - A word is a token of 2 or more characters and at most kMaxWordLength
//    bytes, inside its text, whose tag the filter allows (every tag when
//    the filter is null or empty, or the source has no tags) and that the
//    keyword table does not mark as a function word (its English stop
//    words included, looked up in lower case).
//  - Two words co-occur when they are at most kTextRankWindow - 1 tokens
//    apart: every token counts for the distance, words or not. Each such
//    pair adds its source's weight to the undirected edge between the two
//    words (a word next to itself makes a loop, counted from both ends).
//  - Only words with an edge are ranked. Every score starts at 1 / words;
//    kTextRankIterations rounds then update the words one at a time, in
//    the order of their characters' code points, to
//    (1 - d) + d * sum(edge weight / neighbour's weight sum * neighbour's
//    score), with d = kTextRankDamping. The scores are scaled as
//    (score - least / 10) / (largest - least / 10), so the best weighs 1.
//  - The best k come out best first; equal scores keep the order in which
//    the words first entered the graph (the earlier word of a pair first).
//
// No memory is allocated: the caller owns the TextRankWork table (reused
// call after call). Words and pairs beyond its room are not counted.
#ifndef VELMORA_WORDS_TEXTRANK_H_
#define VELMORA_WORDS_TEXTRANK_H_

#include <cstdint>

#include "words/idf_table.h"
#include "words/keywords.h"

namespace velmora {

// A word and the tokens after it that it co-occurs with.
inline constexpr int32_t kTextRankWindow = 5;
inline constexpr double kTextRankDamping = 0.85;
inline constexpr int32_t kTextRankIterations = 10;
// The fewest characters a word has.
inline constexpr int32_t kTextRankMinChars = 2;
// Room of the work table.
inline constexpr int32_t kTextRankNodeSlots = 1 << 15;
inline constexpr int32_t kMaxTextRankNodes = 1 << 14;
inline constexpr int32_t kTextRankPairSlots = 1 << 17;
inline constexpr int32_t kMaxTextRankPairs = 1 << 16;

struct TextRankNode {
  const char* bytes;  // the first occurrence
  int32_t length;
  uint32_t hash;
  int32_t slot;        // in TextRankWork::nodeSlots
  const PosTag* tag;   // of the first occurrence; null without tags
  bool stopWord;       // never ranked
  int32_t graphOrder;  // place in the graph, -1 before its first pair
  int32_t edgeStart;   // its edges in TextRankWork::edges
  int32_t edgeCount;
  double weightSum;  // of its edges
  double score;
};

struct TextRankPair {
  int32_t first;  // node numbers, first <= second
  int32_t second;
  int32_t slot;  // in TextRankWork::pairSlots
  double weight;
};

struct TextRankEdge {
  int32_t node;
  double weight;
};

// The working table. Big (about 5 MB): allocate it once, zero-filled or
// through initTextRankWork, and reuse it; one call at a time.
struct TextRankWork {
  int32_t nodeSlots[kTextRankNodeSlots];  // node number + 1, 0 for free
  int32_t pairSlots[kTextRankPairSlots];  // pair number + 1, 0 for free
  int32_t nodeCount;
  int32_t pairCount;
  int32_t graphCount;
  TextRankNode nodes[kMaxTextRankNodes];
  TextRankPair pairs[kMaxTextRankPairs];
  TextRankEdge edges[2 * kMaxTextRankPairs];
  int32_t graph[kMaxTextRankNodes];    // node numbers in graph order
  int32_t updates[kMaxTextRankNodes];  // node numbers in update order
};

void initTextRankWork(TextRankWork* work);

// Writes the best `k` TextRank keywords of `sources` into `out` (room for
// k), with their scaled scores as weights and their graph order as order,
// and returns how many it wrote, 0 to k; -1 when `idf` is not loaded.
int32_t textRankKeywords(const KeywordSource* sources, int32_t sourceCount, const IdfTable& idf,
                         const TagSet* allow, TextRankWork* work, Keyword* out, int32_t k);

}  // namespace velmora

#endif  // VELMORA_WORDS_TEXTRANK_H_
