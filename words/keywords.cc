#include "words/keywords.h"

#include <cstring>

#include "engine/summary_rules.h"
#include "engine/tokens.h"
#include "engine/word_hash.h"
#include "nlpe/gbk.h"

namespace velmora {

namespace {

// A content token of the run being read.
struct Part {
  int32_t start;
  int32_t end;
  double idf;
};

// True, with the token's IDF, when the token [start, end) of `text` can be
// part of a keyword: a word token or a single Chinese character, and no
// function word.
bool contentToken(const char* text, int32_t start, int32_t end, const IdfTable& idf,
                  double* tokenIdf) {
  int32_t length = end - start;
  if (!TokenWalk::isWordLength(length)) {
    if (length != 2) return false;
    unsigned char lead = static_cast<unsigned char>(text[start]);
    unsigned char trail = static_cast<unsigned char>(text[start + 1]);
    if (!nlpe::isLeadByte(lead) || nlpe::classifyPair(lead, trail) != nlpe::kClassChinese) {
      return false;
    }
  }
  IdfEntry entry = lookupIdf(idf, text + start, length);
  *tokenIdf = entry.idf;
  return !entry.functionWord;
}

// The candidate number of the `length` bytes at `bytes`, or -1 with *slot
// set to the free slot where it would go.
int32_t findCandidate(const KeywordWork& work, const char* bytes, int32_t length, int32_t* slot) {
  int32_t at = wordHashOfLength(bytes, length, kKeywordSlots);
  while (work.slots[at] != 0) {
    const KeywordCandidate& candidate = work.candidates[work.slots[at] - 1];
    if (candidate.length == length && std::memcmp(candidate.bytes, bytes, length) == 0) {
      *slot = at;
      return work.slots[at] - 1;
    }
    at = (at + 1) & (kKeywordSlots - 1);
  }
  *slot = at;
  return -1;
}

// Counts one occurrence of the merge of run[first..partCount) with
// `weight`; a new candidate takes the next number while there is room.
void countSpan(KeywordWork* work, const char* text, const Part* run, int32_t first,
               int32_t partCount, int32_t weight) {
  int32_t start = run[first].start;
  int32_t length = run[partCount - 1].end - start;
  int32_t slot;
  int32_t number = findCandidate(*work, text + start, length, &slot);
  if (number < 0) {
    if (work->candidateCount >= kMaxKeywordCandidates) return;
    number = work->candidateCount++;
    work->slots[slot] = number + 1;
    KeywordCandidate& fresh = work->candidates[number];
    fresh.bytes = text + start;
    fresh.length = length;
    fresh.slot = slot;
    fresh.count = 0;
    fresh.partCount = partCount - first;
    fresh.weightedCount = 0.0;
    fresh.idfSum = 0.0;
    fresh.subsumed = false;
    for (int32_t i = first; i < partCount; i++) {
      fresh.partEnds[i - first] = run[i].end - start;
      fresh.idfSum += run[i].idf;
    }
  }
  KeywordCandidate& candidate = work->candidates[number];
  candidate.count++;
  candidate.weightedCount += weight;
}

// Counts every span of one source's runs of content tokens.
void countSource(const KeywordSource& source, const IdfTable& idf, KeywordWork* work) {
  if (source.text == nullptr || source.boundaries == nullptr) return;
  Part run[kMaxKeywordParts];
  int32_t runLength = 0;
  TokenWalk walk(source.boundaries, source.entryCount);
  while (walk.next()) {
    double tokenIdf = 0.0;
    if (static_cast<size_t>(walk.end) > source.length ||
        !contentToken(source.text, walk.start, walk.end, idf, &tokenIdf)) {
      runLength = 0;
      continue;
    }
    // Only adjacent tokens merge.
    if (runLength > 0 && run[runLength - 1].end != walk.start) runLength = 0;
    if (runLength == kMaxKeywordParts) {
      std::memmove(run, run + 1, sizeof(Part) * (kMaxKeywordParts - 1));
      runLength--;
    }
    run[runLength++] = Part{walk.start, walk.end, tokenIdf};
    // The spans ending with this token, shortest first; a single character
    // is no keyword by itself.
    for (int32_t first = runLength - 1; first >= 0; first--) {
      if (walk.end - run[first].start > kMaxWordLength) break;
      if (first == runLength - 1 && !TokenWalk::isWordLength(walk.length())) continue;
      countSpan(work, source.text, run, first, runLength, source.weight);
    }
  }
}

bool eligible(const KeywordCandidate& candidate) {
  return candidate.partCount == 1 || candidate.count >= kMinMergeCount;
}

// Marks every candidate that occurs only inside the eligible merge `merge`.
void markSubsumed(KeywordWork* work, const KeywordCandidate& merge) {
  for (int32_t first = 0; first < merge.partCount; first++) {
    int32_t start = first == 0 ? 0 : merge.partEnds[first - 1];
    for (int32_t last = first; last < merge.partCount; last++) {
      if (first == 0 && last == merge.partCount - 1) continue;
      int32_t slot;
      int32_t number =
          findCandidate(*work, merge.bytes + start, merge.partEnds[last] - start, &slot);
      if (number >= 0 && work->candidates[number].count <= merge.count) {
        work->candidates[number].subsumed = true;
      }
    }
  }
}

}  // namespace

void initKeywordWork(KeywordWork* work) { std::memset(work, 0, sizeof *work); }

int32_t extractKeywords(const KeywordSource* sources, int32_t sourceCount, const IdfTable& idf,
                        KeywordWork* work, Keyword* out, int32_t k) {
  if (!idfLoaded(idf)) return -1;
  // Free the slots the last call took.
  for (int32_t i = 0; i < work->candidateCount; i++) work->slots[work->candidates[i].slot] = 0;
  work->candidateCount = 0;
  if (k <= 0 || sources == nullptr) return 0;

  for (int32_t i = 0; i < sourceCount; i++) countSource(sources[i], idf, work);
  for (int32_t i = 0; i < work->candidateCount; i++) {
    const KeywordCandidate& candidate = work->candidates[i];
    if (candidate.partCount > 1 && eligible(candidate)) markSubsumed(work, candidate);
  }

  // Insertion into the best k, in order of first occurrence: an equal
  // weight never displaces an earlier candidate.
  int32_t found = 0;
  for (int32_t i = 0; i < work->candidateCount; i++) {
    const KeywordCandidate& candidate = work->candidates[i];
    if (!eligible(candidate)) continue;
    double weight = candidate.weightedCount * candidate.idfSum;
    if (candidate.subsumed) weight *= kSubsumedFactor;
    if (!(weight > 0.0)) continue;
    if (found == k && !(weight > out[k - 1].weight)) continue;
    int32_t at = found < k ? found++ : k - 1;
    while (at > 0 && out[at - 1].weight < weight) {
      out[at] = out[at - 1];
      at--;
    }
    out[at] = Keyword{candidate.bytes, candidate.length, weight};
  }
  return found;
}

}  // namespace velmora
