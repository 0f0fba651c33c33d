// Sentence selection: the best sentences by score per word token, at most
// 20, in document order, with single-sentence gaps between picks filled.
#include "engine/summary_engine.h"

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

void SummaryEngine::selectSentences(int32_t n) {
  int32_t k = pickCount(n);

  // Every score becomes a score per token, whatever k is.
  for (int32_t r = 0; r < sentenceCount; r++) {
    SentenceRecord& record = sentences[r];
    record.score = scorePerToken(record.score, record.tokenCount);
  }

  for (int32_t p = 0; p < k; p++) {
    double best = 0.0;
    int32_t chosen = -1;
    for (int32_t r = 0; r < sentenceCount; r++) {
      // An equal score does not replace the earlier one.
      if (sentences[r].score > best && sentences[r].selectedFlag == 0) {
        best = sentences[r].score;
        chosen = r;
      }
    }
    if (chosen < 0) {
      // No unpicked record scores above 0: fall back to the record whose
      // ordinal is the pick number, or, when that one is taken, the first
      // record not yet picked, so that no sentence appears twice.
      chosen = p;
      if (sentences[chosen].selectedFlag != 0) {
        chosen = 0;
        while (chosen < sentenceCount && sentences[chosen].selectedFlag != 0) chosen++;
      }
      // Every record may have been picked by earlier requests made without a
      // reset. The open record (index sentenceCount) is no sentence, and at
      // the record limit it lies outside the array: take the first record
      // that this request has not picked yet instead. There is one, since
      // k is at most sentenceCount.
      if (chosen >= sentenceCount) {
        chosen = 0;
        while (pickedBefore(selected, p, chosen)) chosen++;
      }
    }
    selected[p] = sentences[chosen];
    sentences[chosen].selectedFlag = 1;
  }

  // Put the picks in document order.
  for (int32_t i = 0; i < k; i++) {
    int32_t smallest = i;
    for (int32_t j = i + 1; j < k; j++) {
      if (selected[j].ordinal < selected[smallest].ordinal) smallest = j;
    }
    if (smallest > i) {
      swapScratch = selected[i];
      selected[i] = selected[smallest];
      selected[smallest] = swapScratch;
    }
  }
}

void SummaryEngine::fillGaps(int32_t n) {
  int32_t m = clampPicks(n);
  if (sentenceCount < m) return;
  int32_t i = 1;
  while (i < m) {
    if (selected[i].ordinal - selected[i - 1].ordinal == kGapWidth) {
      int32_t b = selected[i].ordinal;
      // Make room at i; the last pick drops out.
      for (int32_t j = m - 1; j > i; j--) selected[j] = selected[j - 1];
      selected[i] = sentences[b - 1];
      // Kept for compatibility: the pair of the moved entry and its
      // successor is not examined.
      i += kStepAfterFill;
    } else {
      i += 1;
    }
  }
}

}  // namespace velmora
