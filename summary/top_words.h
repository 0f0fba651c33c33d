// TopWords: a document's two top-ten lists, the words with the highest
// counts and those with the widest spreads. Words come in only by offer, in
// the order the weighing pass meets them; scoring and the report read the
// lists. Empty after clear() and until the first offer.
#ifndef VELMORA_SUMMARY_TOP_WORDS_H_
#define VELMORA_SUMMARY_TOP_WORDS_H_

#include <cstdint>

#include "summary/records.h"

namespace velmora {

class TopWords {
 public:
  // Empties both lists: every position 0.0 with slot 0.
  void clear();

  // Offers a word to the count list with its count and to the spread list
  // with its spread, each list by itself.
  void offer(int32_t slot, int32_t count, double spread) {
    offerTo(byCount_, slot, static_cast<double>(count));
    offerTo(bySpread_, slot, spread);
  }
  // The same for one list alone.
  void offerByCount(int32_t slot, double value) { offerTo(byCount_, slot, value); }
  void offerBySpread(int32_t slot, double value) { offerTo(bySpread_, slot, value); }

  // Ten positions each, largest value first; an empty position holds 0.0.
  const TopTenList& byCount() const { return byCount_; }
  const TopTenList& bySpread() const { return bySpread_; }

 private:
  // Puts `slot` with `value` into `list` unless it is listed already. An
  // equal value never displaces an earlier one, so among equal counts the
  // words met first in the text stay ahead.
  static void offerTo(TopTenList& list, int32_t slot, double value) {
    // Positions hold descending values: one that does not beat the last one
    // beats none, and the list stays as it is whether or not the word is in
    // it.
    if (value <= list.positions[kTopTenSize - 1].value) return;
    for (int32_t position = 0; position < kTopTenSize; position++) {
      TopTenPosition& here = list.positions[position];
      if (positionTaken(here) && here.slot == slot) return;
      if (value > here.value) {
        for (int32_t j = kTopTenSize - 1; j > position; j--)
          list.positions[j] = list.positions[j - 1];
        here.slot = slot;
        here.value = value;
        return;
      }
    }
  }

  TopTenList byCount_;
  TopTenList bySpread_;
};

inline void TopWords::clear() {
  for (int32_t i = 0; i < kTopTenSize; i++) {
    byCount_.positions[i] = {0, 0.0};
    bySpread_.positions[i] = {0, 0.0};
  }
}

}  // namespace velmora

#endif  // VELMORA_SUMMARY_TOP_WORDS_H_
