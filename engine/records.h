// The records that the engine's tables are made of, and the table sizes.
#ifndef VELMORA_ENGINE_RECORDS_H_
#define VELMORA_ENGINE_RECORDS_H_

#include <cstdint>

#include "engine/summary_rules.h"

namespace velmora {

const int32_t kWordTableSize = 262144;  // word slots and occurrence heads

// One slot of the word table. A slot whose count is 0 or less is free.
// The count comes first: a lookup reads it and then the text, and a short
// word then mostly lies on the count's cache line.
struct WordEntry {
  int32_t count;
  char text[kWordTextSize];
};

// One counted occurrence of a word; lists run newest first.
struct OccurrenceNode {
  int32_t serial;
  OccurrenceNode* next;
};

// One distinct word of a sentence record, with its weight.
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

#endif  // VELMORA_ENGINE_RECORDS_H_
