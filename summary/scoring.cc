// Sentence scoring: the sum of a sentence's word weights, raised by one for
// each of its words among the most frequent ten and by a fraction for its
// words among the ten most widely spread.
#include "engine/summary_engine.h"

namespace velmora {

namespace {

// Positions that no word has filled hold 0 and must never match slot 0.
const double kListedThreshold = 0.00001;

bool isListed(const TopTenList& list, int32_t slot) {
  for (int32_t i = 0; i < kTopTenSize; i++) {
    if (list.positions[i].value > kListedThreshold && list.positions[i].slot == slot) return true;
  }
  return false;
}

}  // namespace

void SummaryEngine::countListHits() {
  for (int32_t r = 0; r < sentenceCount; r++) {
    SentenceRecord& record = sentences[r];
    int32_t countHits = 0;
    int32_t spreadHits = 0;
    for (const SentenceWord* word = record.words; word != nullptr; word = word->next) {
      if (isListed(countTop, word->slot)) countHits++;
      if (isListed(spreadTop, word->slot)) spreadHits++;
      record.weightSum += word->weight;
    }
    record.countTopHits = countHits;
    record.spreadTopHits = spreadHits;
  }
}

void SummaryEngine::scoreSentences() {
  countListHits();
  int64_t spreadHitsInAll = 0;
  for (int32_t r = 0; r < sentenceCount; r++) spreadHitsInAll += sentences[r].spreadTopHits;
  double totalSpread = static_cast<double>(spreadHitsInAll);
  for (int32_t r = 0; r < sentenceCount; r++) {
    SentenceRecord& record = sentences[r];
    record.score = (static_cast<double>(record.countTopHits + 1) +
                    static_cast<double>(record.spreadTopHits) / (totalSpread + 1.0)) *
                   record.weightSum;
  }
}

}  // namespace velmora
