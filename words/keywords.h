// Keywords of one document, from the tokens its segmentation already gave.
//
// The method, TF-IDF over merged words:
//  - Content tokens are word tokens (3 to 63 bytes) and single Chinese
//    characters that the keyword table does not mark as function words.
//    Every other token (punctuation, spaces, function words, 1-byte tokens,
//    a token past the text's end) breaks a run of content tokens.
//  - Candidates are the runs' spans of 1 to kMaxKeywordParts adjacent
//    content tokens, at most kMaxWordLength bytes: a single word token, or a
//    merge of adjacent tokens that occurs at least twice. Candidates are
//    identified by their bytes.
//  - A candidate's weight is the sum of its occurrences' source weights
//    (the document counts 1 an occurrence, a title its structured-data
//    weight) times the sum of its parts' IDF (a word the table lacks gets
//    the table's unknown IDF). A candidate that occurs only inside one
//    longer candidate (never more often than it) weighs half.
//  - The best k with a positive weight come out best first; equal weights
//    keep the order of first occurrence (sources in the order given).
//  - With a set of allowed POS tags (and sources cut with tags), a token
//    whose tag is not in the set is no content token either.
//
// No memory is allocated: the caller owns the KeywordWork table (reused
// call after call) and the output array. Candidates beyond the work table's
// room are not counted. Nothing is segmented here.
#ifndef VELMORA_WORDS_KEYWORDS_H_
#define VELMORA_WORDS_KEYWORDS_H_

#include <cstddef>
#include <cstdint>

#include "words/idf_table.h"
#include "words/segmenter_seam.h"

namespace velmora {

// Adjacent tokens a keyword may merge.
inline constexpr int32_t kMaxKeywordParts = 3;
// A merge counts only if it occurs this often; a single word needs once.
inline constexpr int32_t kMinMergeCount = 2;
// What a candidate that occurs only inside a longer one keeps of its weight.
inline constexpr double kSubsumedFactor = 0.5;
// Room of the work table.
inline constexpr int32_t kKeywordSlots = 1 << 15;
inline constexpr int32_t kMaxKeywordCandidates = 1 << 14;

// The POS tags a keyword may have (jieba's allowPOS); no tags: any.
inline constexpr int32_t kMaxAllowedTags = 32;
struct TagSet {
  int32_t count;
  PosTag tags[kMaxAllowedTags];
};

// Reads tags separated by spaces, commas or tabs ("n,vn v") into *set; null
// or no tag gives the empty set. False, with the set empty, for a tag of
// kPosTagSize bytes or more, a byte that is no printable ASCII, or more
// than kMaxAllowedTags tags.
bool parseTagSet(const char* text, TagSet* set);

// True when `tag` is in `set`, or `set` is null or empty.
bool tagAllowed(const TagSet* set, const PosTag& tag);

// One text the keywords are drawn from, with the token ends its
// segmentation gave (the boundary list of words/tokens.h).
struct KeywordSource {
  const char* text;
  size_t length;  // bytes of text; tokens ending later are ignored
  const int32_t* boundaries;
  int32_t entryCount;
  int32_t weight;  // what one occurrence counts: 1 for the document
  // The tag of each boundary entry's token, or null for a cut without tags
  // (every token passes a tag filter then).
  const PosTag* tags = nullptr;
};

// One keyword: bytes inside one of the sources' texts, valid as long as it.
struct Keyword {
  const char* bytes;
  int32_t length;
  double weight;
  int32_t order;  // tokens and merges counted before its first occurrence
  // The tag of its first counted occurrence's (first) token, or null when
  // its source has no tags.
  const PosTag* tag = nullptr;
};

// Offers `keyword` to the best `k` kept in `out` (`*found` of them, best
// first): the heavier weight wins, then the earlier order.
void keepBest(const Keyword& keyword, Keyword* out, int32_t k, int32_t* found);

struct KeywordCandidate {
  const char* bytes;  // the first occurrence
  int32_t length;
  uint32_t hash;                       // of the bytes, made from the parts' hashes
  int32_t slot;                        // in KeywordWork::slots
  int32_t count;                       // occurrences
  int32_t order;                       // occurrences counted before its first
  int32_t partCount;                   // tokens merged
  int32_t partEnds[kMaxKeywordParts];  // each part's end, from `bytes`
  uint32_t partHashes[kMaxKeywordParts];
  double weightedCount;  // occurrences times their source's weight
  double idfSum;
  const PosTag* tag;  // of the first counted occurrence's first token
  bool functionWord;  // a single token the keyword table marks
  bool subsumed;
};

// The working table. Big (about 1.4 MB): allocate it once, zero-filled or
// through initKeywordWork, and reuse it; one call at a time.
struct KeywordWork {
  int32_t slots[kKeywordSlots];  // candidate number + 1, 0 for free
  int32_t candidateCount;
  int32_t occurrences;  // tokens and merges counted so far
  KeywordCandidate candidates[kMaxKeywordCandidates];
};

void initKeywordWork(KeywordWork* work);

// Writes the best `k` keywords of `sources` into `out` (room for k) and
// returns how many it wrote, 0 to k; -1 when `idf` is not loaded. Only
// tokens whose tag `allow` holds count (null: every token).
int32_t extractKeywords(const KeywordSource* sources, int32_t sourceCount, const IdfTable& idf,
                        KeywordWork* work, Keyword* out, int32_t k, const TagSet* allow = nullptr);

}  // namespace velmora

#endif  // VELMORA_WORDS_KEYWORDS_H_
