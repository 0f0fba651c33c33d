// Sentence scoring: the sum of a sentence's word weights, raised by one for
// each of its words among the most frequent ten and by a fraction for its
// words among the ten most widely spread.
#include "summary/scoring.h"

#include <cstdint>

#include "util/prefetch.h"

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

// Fetches the words of `record` ahead of their walk. A record's words were
// taken from one region one after another while it was open, and its list
// runs newest first, so they mostly lie in the bytes below its head; the
// walk itself would wait for every node in turn.
void prefetchWords(const SentenceRecord& record) {
  const int32_t kMaxLines = 8;
  uintptr_t head = reinterpret_cast<uintptr_t>(record.words);
  if (head == 0) return;
  int32_t lines = record.tokenCount * static_cast<int32_t>(sizeof(SentenceWord)) / 64 + 1;
  if (lines > kMaxLines) lines = kMaxLines;
  for (int32_t i = 0; i < lines && head >= static_cast<uintptr_t>(64 * i); i++)
    util::prefetch(reinterpret_cast<const void*>(head - static_cast<uintptr_t>(64 * i)));
}

}  // namespace

void Scoring::countListHits(SentenceRecord* records, int32_t count, const TopWords& top) {
  markListed(top.byCount(), listedBits_[0], true);
  markListed(top.bySpread(), listedBits_[1], true);
  const int32_t kAhead = 2;
  for (int32_t r = 0; r < kAhead && r < count; r++) prefetchWords(records[r]);
  for (int32_t r = 0; r < count; r++) {
    if (r + kAhead < count) prefetchWords(records[r + kAhead]);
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
