// Scoring: every sentence record's score from its words, their weights and
// the two top-ten lists (the formula is in the rules header). Scoring keeps
// one bit per word slot for each list, set only while it runs, so that
// "is this word listed" is one load whatever the list holds.
#ifndef VELMORA_SUMMARY_SCORING_H_
#define VELMORA_SUMMARY_SCORING_H_

#include <cstdint>

#include "summary/records.h"
#include "summary/top_words.h"
#include "words/word_table.h"

namespace velmora {

class Scoring {
 public:
  // Counts each of records[0, count)'s words that `top` lists (above
  // kListedThreshold) into its hit counts, overwriting them, and adds the
  // words' weights to its weightSum, which is not cleared first.
  void countListHits(SentenceRecord* records, int32_t count, const TopWords& top);
  // countListHits, then every record's score.
  void score(SentenceRecord* records, int32_t count, const TopWords& top);

 private:
  // Bits of the slots that byCount() and bySpread() list; all clear outside
  // countListHits. Zero in a new engine's pages.
  uint32_t listedBits_[2][kWordTableSize / 32];
};

}  // namespace velmora

#endif  // VELMORA_SUMMARY_SCORING_H_
