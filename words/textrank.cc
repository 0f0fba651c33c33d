#include "words/textrank.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "words/tokens.h"
#include "words/word_hash.h"
#include "words/word_rules.h"

namespace velmora {

namespace {

// Characters of the GBK `length` bytes at `bytes`.
int32_t characterCount(const char* bytes, int32_t length) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; count++) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    i += nlpe::isLeadByte(byte) && i + 1 < length ? 2 : 1;
  }
  return count;
}

// The code point of the character at bytes[*at], moving past it.
uint32_t nextCodePoint(const char* bytes, int32_t length, int32_t* at) {
  unsigned char lead = static_cast<unsigned char>(bytes[*at]);
  if (nlpe::isLeadByte(lead) && *at + 1 < length) {
    unsigned char trail = static_cast<unsigned char>(bytes[*at + 1]);
    *at += 2;
    uint32_t code = nlpe::unicodeOfGbkIndex(nlpe::charIndex(lead, trail));
    // A pair that is no character sorts after every character.
    return code != 0 ? code : 0x110000u + (static_cast<uint32_t>(lead) << 8) + trail;
  }
  *at += 1;
  return lead;
}

// Whether node a's word comes before node b's in code point order (the
// order in which jieba's words sort as strings).
bool wordBefore(const TextRankNode& a, const TextRankNode& b) {
  int32_t i = 0, j = 0;
  while (i < a.length && j < b.length) {
    uint32_t x = nextCodePoint(a.bytes, a.length, &i);
    uint32_t y = nextCodePoint(b.bytes, b.length, &j);
    if (x != y) return x < y;
  }
  return i >= a.length && j < b.length;
}

// The table's verdict on the word, its ASCII letters in lower case as
// jieba compares stop words.
bool stopWord(const IdfTable& idf, const char* bytes, int32_t length) {
  char lower[kMaxWordLength + 1];
  bool changed = false;
  for (int32_t i = 0; i < length; i++) {
    char c = bytes[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      changed = true;
    }
    lower[i] = c;
  }
  return lookupIdf(idf, changed ? lower : bytes, length).functionWord;
}

// The node of the `length` bytes at `bytes`, made when new; -1 when it is
// new and the table has no room.
int32_t nodeOf(TextRankWork* work, const IdfTable& idf, const char* bytes, int32_t length,
               const PosTag* tag) {
  uint32_t hash = static_cast<uint32_t>(wordHashOfLength(bytes, length, kIdfHashRange));
  int32_t at = static_cast<int32_t>((hash ^ (hash >> 16)) & (kTextRankNodeSlots - 1));
  while (work->nodeSlots[at] != 0) {
    const TextRankNode& node = work->nodes[work->nodeSlots[at] - 1];
    if (node.hash == hash && node.length == length &&
        std::memcmp(node.bytes, bytes, static_cast<size_t>(length)) == 0) {
      return work->nodeSlots[at] - 1;
    }
    at = (at + 1) & (kTextRankNodeSlots - 1);
  }
  if (work->nodeCount >= kMaxTextRankNodes) return -1;
  int32_t number = work->nodeCount++;
  work->nodeSlots[at] = number + 1;
  TextRankNode& node = work->nodes[number];
  node.bytes = bytes;
  node.length = length;
  node.hash = hash;
  node.slot = at;
  node.tag = tag;
  node.stopWord = stopWord(idf, bytes, length);
  node.graphOrder = -1;
  node.edgeStart = 0;
  node.edgeCount = 0;
  node.weightSum = 0.0;
  node.score = 0.0;
  return number;
}

// Enters node `number` into the graph when it is not in it yet.
void enterGraph(TextRankWork* work, int32_t number) {
  TextRankNode& node = work->nodes[number];
  if (node.graphOrder >= 0) return;
  node.graphOrder = work->graphCount;
  work->graph[work->graphCount++] = number;
}

// Adds `weight` to the edge between the words of an earlier token `from`
// and a later one `to`.
void addPair(TextRankWork* work, int32_t from, int32_t to, double weight) {
  int32_t first = std::min(from, to);
  int32_t second = std::max(from, to);
  uint32_t hash =
      (static_cast<uint32_t>(first) * 0x9E3779B1u) ^ (static_cast<uint32_t>(second) * 0x85EBCA77u);
  hash ^= hash >> 15;
  int32_t at = static_cast<int32_t>(hash & (kTextRankPairSlots - 1));
  while (work->pairSlots[at] != 0) {
    TextRankPair& pair = work->pairs[work->pairSlots[at] - 1];
    if (pair.first == first && pair.second == second) {
      pair.weight += weight;
      return;
    }
    at = (at + 1) & (kTextRankPairSlots - 1);
  }
  if (work->pairCount >= kMaxTextRankPairs) return;
  int32_t number = work->pairCount++;
  work->pairSlots[at] = number + 1;
  work->pairs[number] = TextRankPair{first, second, at, weight};
  enterGraph(work, from);
  enterGraph(work, to);
}

// The node of the token [start, end) of `source` when it is a word the
// graph may hold, else -1.
int32_t wordNode(const KeywordSource& source, const IdfTable& idf, const TagSet* allow,
                 TextRankWork* work, int32_t index, int32_t start, int32_t end) {
  int32_t length = end - start;
  if (static_cast<size_t>(end) > source.length || length > kMaxWordLength) return -1;
  const PosTag* tag = source.tags == nullptr ? nullptr : &source.tags[index];
  if (tag != nullptr && !tagAllowed(allow, *tag)) return -1;
  if (characterCount(source.text + start, length) < kTextRankMinChars) return -1;
  if (std::memchr(source.text + start, '\0', static_cast<size_t>(length)) != nullptr) return -1;
  int32_t number = nodeOf(work, idf, source.text + start, length, tag);
  return number >= 0 && !work->nodes[number].stopWord ? number : -1;
}

// Counts the pairs of one source, each token with the kTextRankWindow - 1
// after it, token by token as jieba does: a token's pairs are counted once
// the window after it is read (or the text ends).
void countPairs(const KeywordSource& source, const IdfTable& idf, const TagSet* allow,
                TextRankWork* work) {
  int32_t window[kTextRankWindow];  // node numbers (-1: no word) of the last tokens
  int32_t seen = 0;                 // tokens read
  TokenWalk walk(source.boundaries, source.entryCount);
  auto countFrom = [&](int32_t position) {
    int32_t from = window[position % kTextRankWindow];
    if (from < 0) return;
    for (int32_t later = position + 1; later < seen && later < position + kTextRankWindow;
         later++) {
      int32_t to = window[later % kTextRankWindow];
      if (to >= 0) addPair(work, from, to, source.weight);
    }
  };
  while (walk.next()) {
    // The token leaving the window has all its pairs: count them first.
    if (seen >= kTextRankWindow) countFrom(seen - kTextRankWindow);
    window[seen % kTextRankWindow] =
        wordNode(source, idf, allow, work, walk.index(), walk.start, walk.end);
    seen++;
  }
  for (int32_t position = std::max(0, seen - kTextRankWindow); position < seen; position++) {
    countFrom(position);
  }
}

// Lays out every graph node's edges, in the order their pairs were made.
void buildEdges(TextRankWork* work) {
  for (int32_t i = 0; i < work->pairCount; i++) {
    const TextRankPair& pair = work->pairs[i];
    work->nodes[pair.first].edgeCount++;
    if (pair.second != pair.first) work->nodes[pair.second].edgeCount++;
  }
  int32_t at = 0;
  for (int32_t i = 0; i < work->graphCount; i++) {
    TextRankNode& node = work->nodes[work->graph[i]];
    node.edgeStart = at;
    at += node.edgeCount;
    node.edgeCount = 0;
  }
  for (int32_t i = 0; i < work->pairCount; i++) {
    const TextRankPair& pair = work->pairs[i];
    TextRankNode& first = work->nodes[pair.first];
    if (pair.second == pair.first) {
      // A loop is an edge out of the word and one into it.
      work->edges[first.edgeStart + first.edgeCount++] = TextRankEdge{pair.first, 2 * pair.weight};
      first.weightSum += 2 * pair.weight;
      continue;
    }
    TextRankNode& second = work->nodes[pair.second];
    work->edges[first.edgeStart + first.edgeCount++] = TextRankEdge{pair.second, pair.weight};
    work->edges[second.edgeStart + second.edgeCount++] = TextRankEdge{pair.first, pair.weight};
    first.weightSum += pair.weight;
    second.weightSum += pair.weight;
  }
}

void rank(TextRankWork* work) {
  const int32_t count = work->graphCount;
  for (int32_t i = 0; i < count; i++) {
    work->nodes[work->graph[i]].score = 1.0 / count;
    work->updates[i] = work->graph[i];
  }
  const TextRankNode* nodes = work->nodes;
  std::sort(work->updates, work->updates + count,
            [nodes](int32_t a, int32_t b) { return wordBefore(nodes[a], nodes[b]); });
  for (int32_t round = 0; round < kTextRankIterations; round++) {
    for (int32_t i = 0; i < count; i++) {
      TextRankNode& node = work->nodes[work->updates[i]];
      double sum = 0.0;
      for (int32_t e = 0; e < node.edgeCount; e++) {
        const TextRankEdge& edge = work->edges[node.edgeStart + e];
        const TextRankNode& other = work->nodes[edge.node];
        sum += edge.weight / other.weightSum * other.score;
      }
      node.score = (1.0 - kTextRankDamping) + kTextRankDamping * sum;
    }
  }
  double least = DBL_MAX, largest = DBL_MIN;
  for (int32_t i = 0; i < count; i++) {
    least = std::min(least, work->nodes[work->graph[i]].score);
    largest = std::max(largest, work->nodes[work->graph[i]].score);
  }
  for (int32_t i = 0; i < count; i++) {
    TextRankNode& node = work->nodes[work->graph[i]];
    node.score = (node.score - least / 10.0) / (largest - least / 10.0);
  }
}

}  // namespace

void initTextRankWork(TextRankWork* work) { std::memset(work, 0, sizeof *work); }

int32_t textRankKeywords(const KeywordSource* sources, int32_t sourceCount, const IdfTable& idf,
                         const TagSet* allow, TextRankWork* work, Keyword* out, int32_t k) {
  if (!idfLoaded(idf)) return -1;
  // Free the slots the last call took.
  for (int32_t i = 0; i < work->nodeCount; i++) work->nodeSlots[work->nodes[i].slot] = 0;
  for (int32_t i = 0; i < work->pairCount; i++) work->pairSlots[work->pairs[i].slot] = 0;
  work->nodeCount = 0;
  work->pairCount = 0;
  work->graphCount = 0;
  if (k <= 0 || sources == nullptr) return 0;

  for (int32_t i = 0; i < sourceCount; i++) {
    if (sources[i].text != nullptr && sources[i].boundaries != nullptr) {
      countPairs(sources[i], idf, allow, work);
    }
  }
  buildEdges(work);
  rank(work);

  // Insertion into the best k, the graph's order deciding ties.
  int32_t found = 0;
  for (int32_t i = 0; i < work->graphCount; i++) {
    const TextRankNode& node = work->nodes[work->graph[i]];
    keepBest(Keyword{node.bytes, node.length, node.score, node.graphOrder, node.tag}, out, k,
             &found);
  }
  return found;
}

}  // namespace velmora
