// Selection: the sentences a summary is made of. It picks the best of a
// document's records by score per word token (at most kMaxSelected, and
// never one twice), puts them in document order, and fills single-sentence
// gaps between picks. Picks are copies of their records that share the
// records' word lists and never free them. Empty after clear().
#ifndef VELMORA_SUMMARY_SELECTION_H_
#define VELMORA_SUMMARY_SELECTION_H_

#include <cstdint>

#include "summary/records.h"

namespace velmora {

class Selection {
 public:
  // Every pick zeroed.
  void clear();

  // Divides the score of each of records[0, count) by its word tokens plus
  // one, then picks min(n, kMaxSelected, count) of them, best first (an
  // equal score never replaces an earlier one), flags each pick in
  // `records`, and leaves the picks in document order.
  void select(SentenceRecord* records, int32_t count, int32_t n);
  // When count is at least min(n, kMaxSelected), puts the record between
  // two picks whose ordinals differ by two in between them, dropping the
  // last pick; see the rules header for the step after a fill.
  void fillGaps(const SentenceRecord* records, int32_t count, int32_t n);

  // Pick p, 0 to kMaxSelected - 1; picks beyond the last request's are as
  // clear() or an earlier request left them.
  const SentenceRecord& pick(int32_t p) const { return picks_[p]; }

 private:
  // Exchanging picks goes through here; it holds the last one moved.
  SentenceRecord swapScratch_;
  SentenceRecord picks_[kMaxSelected];
};

}  // namespace velmora

#endif  // VELMORA_SUMMARY_SELECTION_H_
