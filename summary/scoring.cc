// Sentence scoring: the sum of a sentence's word weights, raised by one for
// each of its words among the most frequent ten and by a fraction for its
// words among the ten most widely spread.
#include "engine/scoring.h"

namespace velmora {

namespace {

// Sets (or clears) the bit of every filled position's slot.
void markListed(const TopTenList& list, uint32_t* bits, bool set) {
  for (int32_t i = 0; i < kTopTenSize; i++) {
    const TopTenPosition& position = list.positions[i];
    if (!positionListed(position)) continue;
    // A slot outside the table is never a word's slot: no word matches it.
    if (position.slot < 0 || position.slot >= kWordTableSize) continue;
    uint32_t bit = 1u << (position.slot & 31);
    if (set) {
      bits[position.slot >> 5] |= bit;
    } else {
      bits[position.slot >> 5] &= ~bit;
    }
  }
}

bool isMarked(const uint32_t* bits, int32_t slot) {
  if (slot < 0 || slot >= kWordTableSize) return false;
  return (bits[slot >> 5] & (1u << (slot & 31))) != 0;
}

}  // namespace

void Scoring::countListHits(SentenceRecord* records, int32_t count, const TopWords& top) {
  markListed(top.byCount(), listedBits_[0], true);
  markListed(top.bySpread(), listedBits_[1], true);
  for (int32_t r = 0; r < count; r++) {
    SentenceRecord& record = records[r];
    int32_t countHits = 0;
    int32_t spreadHits = 0;
    for (const SentenceWord* word = record.words; word != nullptr; word = word->next) {
      if (isMarked(listedBits_[0], word->slot)) countHits++;
      if (isMarked(listedBits_[1], word->slot)) spreadHits++;
      record.weightSum += word->weight;
    }
    record.countTopHits = countHits;
    record.spreadTopHits = spreadHits;
  }
  markListed(top.byCount(), listedBits_[0], false);
  markListed(top.bySpread(), listedBits_[1], false);
}

void Scoring::score(SentenceRecord* records, int32_t count, const TopWords& top) {
  countListHits(records, count, top);
  int64_t spreadHitsInAll = 0;
  for (int32_t r = 0; r < count; r++) spreadHitsInAll += records[r].spreadTopHits;
  double totalSpread = static_cast<double>(spreadHitsInAll);
  for (int32_t r = 0; r < count; r++) {
    SentenceRecord& record = records[r];
    record.score =
        sentenceScore(record.countTopHits, record.spreadTopHits, totalSpread, record.weightSum);
  }
}

}  // namespace velmora
