/*
 * Picks summary sentences from a run of records. It rescales each score and adds bonuses, then
 * picks greedily with a penalty for words already picked. spans[i] describes records[first + i].
 * Title and picked slots are capped sorted arrays searched by binary search. select() overwrites
 * every record's score, sets selectedFlag on the picks and leaves their absolute record indices in
 * picks_ in document order.
 */
#include "summary/reader_selection.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool holds(const int32_t* sorted, int32_t count, int32_t slot) {
  return std::binary_search(sorted, sorted + count, slot);
}

// Puts `slot` into the sorted `slots` unless it is there or they are full.
void insertSorted(int32_t* slots, int32_t* count, int32_t capacity, int32_t slot) {
  // For slots {2, 5, 9}, inserting 5 changes nothing and inserting 7 gives {2, 5, 7, 9}; once
  // count reaches capacity, any new slot is dropped.
  int32_t* at = std::lower_bound(slots, slots + *count, slot);
  if ((at != slots + *count && *at == slot) || *count >= capacity) return;
  std::copy_backward(at, slots + *count, slots + *count + 1);
  *at = slot;
  (*count)++;
}

// The share of `record`'s word weight whose words are among the sorted
// `slots`.
double weightShare(const SentenceRecord& record, const int32_t* slots, int32_t count) {
  if (count == 0) return 0.0;
  double all = 0.0, shared = 0.0;
  for (const SentenceWord* word = record.words; word != nullptr; word = word->next) {
    all += word->weight;
    if (holds(slots, count, word->slot)) shared += word->weight;
  }
  // A record with no words or zero total weight shares nothing, so there is no division by zero.
  return all > 0.0 ? shared / all : 0.0;
}

}  // namespace

void ReaderSelection::collectTitle(const SentenceRecord* records, int32_t first,
                                   const ReaderSpan* spans, int32_t count) {
  // Reset so that slots from an earlier call do not carry over.
  titleCount_ = 0;
  for (int32_t i = 0; i < count; i++) {
    if (!spans[i].heading) continue;
    for (const SentenceWord* word = records[first + i].words; word != nullptr; word = word->next)
      insertSorted(titleSlots_, &titleCount_, kMaxTitleSlots, word->slot);
  }
}

double ReaderSelection::titleShare(const SentenceRecord& record) const {
  return weightShare(record, titleSlots_, titleCount_);
}

double ReaderSelection::pickedShare(const SentenceRecord& record) const {
  return weightShare(record, pickedSlots_, pickedCount_);
}

void ReaderSelection::addPicked(const SentenceRecord& record) {
  for (const SentenceWord* word = record.words; word != nullptr; word = word->next)
    insertSorted(pickedSlots_, &pickedCount_, kMaxPickedSlots, word->slot);
}

int32_t ReaderSelection::select(SentenceRecord* records, int32_t first, const ReaderSpan* spans,
                                int32_t count, int32_t n) {
  sentences_ = 0;
  pickedCount_ = 0;
  collectTitle(records, first, spans, count);

  // The exact mode's score per word token, made denser, over the
  // document's best.
  double best = 0.0;
  for (int32_t i = 0; i < count; i++) {
    SentenceRecord& record = records[first + i];
    record.score = scorePerToken(record.score, record.tokenCount);
    record.score /= std::pow(static_cast<double>(record.tokenCount) + 1.0, weights.density);
    // Headings are left out of best, so a heading cannot shrink the normalized scores of body
    // sentences.
    if (!spans[i].heading && record.score > best) best = record.score;
  }
  for (int32_t i = 0; i < count; i++) {
    SentenceRecord& record = records[first + i];
    if (spans[i].heading) {
      record.score = 0.0;
      continue;
    }
    double value = best > 0.0 ? record.score / best : 0.0;
    // sentences_ is the ordinal among non-heading sentences, so the position bonus decays: the
    // first sentence gets the full weights.position, the fourth gets half of it.
    value += weights.position / std::sqrt(1.0 + static_cast<double>(sentences_));
    if (spans[i].opensLine) value += weights.lineStart;
    value += weights.title * titleShare(record);
    const int32_t length = spans[i].end - spans[i].start;
    // Short sentences are scaled down linearly: length 10 with shortLength 20 halves the value.
    if (length < weights.shortLength)
      value *= static_cast<double>(length) / static_cast<double>(weights.shortLength);
    record.score = value;
    sentences_++;
  }

  const int32_t k = n > 0 ? pickCount(n, sentences_) : 0;
  int32_t made = 0;
  for (int32_t p = 0; p < k; p++) {
    int32_t chosen = -1;
    double top = -1.0;
    for (int32_t i = 0; i < count; i++) {
      const SentenceRecord& record = records[first + i];
      // selectedFlag is not cleared in select(), so a record already flagged before the call is
      // never picked.
      if (spans[i].heading || record.selectedFlag != 0) continue;
      // pickedShare grows with each pick, so a sentence whose words were mostly picked already
      // loses up to weights.redundancy of its score.
      double value = record.score * (1.0 - weights.redundancy * pickedShare(record));
      // An equal value never displaces an earlier sentence.
      if (value > top) {
        top = value;
        chosen = i;
      }
    }
    // When no eligible sentence is left, fewer than k picks are returned.
    if (chosen < 0) break;
    records[first + chosen].selectedFlag = 1;
    addPicked(records[first + chosen]);
    picks_[made++] = first + chosen;
  }
  std::sort(picks_, picks_ + made);
  return made;
}

}  // namespace velmora
