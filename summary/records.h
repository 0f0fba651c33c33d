// The records of the passes over sentences: sentence records with their
// word lists, and the positions of the top-ten lists.
#ifndef VELMORA_SUMMARY_RECORDS_H_
#define VELMORA_SUMMARY_RECORDS_H_

#include <cstdint>

#include "summary/summary_rules.h"

namespace velmora {

// One distinct word of a sentence record (its word-table slot), with its
// weight.
struct SentenceWord {
  int32_t slot;
  double weight;
  SentenceWord* next;
};

// One sentence candidate. Copies in the selection share `words` with the
// record they came from and never free it.
struct SentenceRecord {
  int32_t start;
  int32_t end;
  int32_t tokenCount;
  int32_t countTopHits;
  int32_t spreadTopHits;
  int32_t ordinal;
  int32_t selectedFlag;
  double score;
  double weightSum;
  SentenceWord* words;
};

struct TopTenPosition {
  int32_t slot;
  double value;
};

// Ten positions, largest value first; a position whose value is 0.0 is
// empty.
struct TopTenList {
  TopTenPosition positions[kTopTenSize];
};

// Whether a list already holds a word at `position`, as offering reads it:
// every value a word brings in is above 0.0, so any other value is a word.
inline bool positionTaken(const TopTenPosition& position) { return position.value != 0.0; }
// Whether scoring counts `position`: only above kListedThreshold, so that
// an unfilled position (0.0, slot 0) and a near-zero value set from outside
// never match a word.
inline bool positionListed(const TopTenPosition& position) {
  return position.value > kListedThreshold;
}

}  // namespace velmora

#endif  // VELMORA_SUMMARY_RECORDS_H_
