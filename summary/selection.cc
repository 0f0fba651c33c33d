// Sentence selection: the best sentences by score per word token, at most
// 20, in document order, with single-sentence gaps between picks filled.
#include "summary/selection.h"

#include <cstring>

#include "summary/summary_rules.h"

namespace velmora {

namespace {

// Whether one of the first `picks` entries of `selected` is record `ordinal`.
bool pickedBefore(const SentenceRecord* selected, int32_t picks, int32_t ordinal) {
  for (int32_t i = 0; i < picks; i++) {
    if (selected[i].ordinal == ordinal) return true;
  }
  return false;
}

}  // namespace

void Selection::clear() { std::memset(picks_, 0, sizeof(picks_)); }

void Selection::select(SentenceRecord* records, int32_t count, int32_t n) {
  const int32_t k = pickCount(n, count);

  // Every score becomes a score per token, whatever k is.
  for (int32_t r = 0; r < count; r++) {
    SentenceRecord& record = records[r];
    record.score = scorePerToken(record.score, record.tokenCount);
  }

  for (int32_t p = 0; p < k; p++) {
    double best = 0.0;
    int32_t chosen = -1;
    for (int32_t r = 0; r < count; r++) {
      // An equal score does not replace the earlier one.
      if (records[r].score > best && records[r].selectedFlag == 0) {
        best = records[r].score;
        chosen = r;
      }
    }
    if (chosen < 0) {
      // No unpicked record scores above 0: fall back to the record whose
      // ordinal is the pick number, or, when that one is taken, the first
      // record not yet picked, so that no sentence appears twice.
      chosen = p;
      if (records[chosen].selectedFlag != 0) {
        chosen = 0;
        while (chosen < count && records[chosen].selectedFlag != 0) chosen++;
      }
      // Every record may have been picked by earlier requests made without a
      // reset. The open record (index count) is no sentence, and at the
      // record limit it lies outside the array: take the first record that
      // this request has not picked yet instead. There is one, since k is at
      // most count.
      if (chosen >= count) {
        chosen = 0;
        while (pickedBefore(picks_, p, chosen)) chosen++;
      }
    }
    picks_[p] = records[chosen];
    records[chosen].selectedFlag = 1;
  }

  // Put the picks in document order.
  for (int32_t i = 0; i < k; i++) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < k; j++) {
      if (picks_[j].ordinal < picks_[smallest].ordinal) smallest = j;
    }
    if (smallest > i) {
      swapScratch_ = picks_[i];
      picks_[i] = picks_[smallest];
      picks_[smallest] = swapScratch_;
    }
  }
}

void Selection::fillGaps(const SentenceRecord* records, int32_t count, int32_t n) {
  int32_t m = clampPicks(n);
  if (count < m) return;
  int32_t i = 1;
  while (i < m) {
    if (picks_[i].ordinal - picks_[i - 1].ordinal == kGapWidth) {
      int32_t b = picks_[i].ordinal;
      // Make room at i; the last pick drops out.
      for (int32_t j = m - 1; j > i; j--) picks_[j] = picks_[j - 1];
      picks_[i] = records[b - 1];
      // Kept for compatibility: the pair of the moved entry and its
      // successor is not examined.
      i += kStepAfterFill;
    } else {
      i += 1;
    }
  }
}

}  // namespace velmora
