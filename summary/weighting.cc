// The word step of the splitting pass: every word token is weighed, attached
// once to the open sentence record and offered to the two top-ten lists.
#include <cmath>
#include <cstring>

#include "engine/summary_engine.h"

namespace velmora {

namespace {

// Puts `slot` with `value` into `list` unless it is listed already; an equal
// value never displaces an earlier one.
void offer(TopTenList& list, int32_t slot, double value) {
  for (int32_t position = 0; position < kTopTenSize; position++) {
    TopTenPosition& here = list.positions[position];
    if (here.value != 0.0 && here.slot == slot) return;
    if (value > here.value) {
      for (int32_t j = kTopTenSize - 1; j > position; j--)
        list.positions[j] = list.positions[j - 1];
      here.slot = slot;
      here.value = value;
      return;
    }
  }
}

}  // namespace

// Sum of squared distances of a word's occurrence serials from their mean.
// Occurrence lists do not change during a pass, so inside a pass (odd pass
// number, see splitting.cc) it is computed once per word.
double SummaryEngine::wordSpread(int32_t slot) {
  bool inPass = (passNumber & 1u) != 0;
  if (inPass && spreadPass[slot] == passNumber) return spreadCache[slot];
  int64_t nodes = 0;
  int64_t serialSum = 0;  // 64 bits: a long document's serials overflow 32
  for (const OccurrenceNode* node = occurrenceHeads[slot]; node != nullptr; node = node->next) {
    nodes++;
    serialSum += node->serial;
  }
  double mean = nodes == 0 ? 0.0 : static_cast<double>(serialSum) / static_cast<double>(nodes);
  double spread = 0.0;
  for (const OccurrenceNode* node = occurrenceHeads[slot]; node != nullptr; node = node->next) {
    double distance = static_cast<double>(node->serial) - mean;
    spread += distance * distance;
  }
  spreadPass[slot] = passNumber;
  spreadCache[slot] = spread;
  return spread;
}

void SummaryEngine::weighWord(const char* token) {
  if (sentenceCount < 0 || sentenceCount >= kMaxSentences) return;
  int32_t slot = findWord(token);
  if (slot < 0) return;
  int32_t count = wordTable[slot].count;
  double length = static_cast<double>(std::strlen(wordTable[slot].text));
  double weight = static_cast<double>(count) * std::log10(length);
  SentenceRecord& open = sentences[sentenceCount];
  // The mark says whether the word is on the open record's list already.
  if (attachedRecord[slot] != sentenceCount + 1) {
    double spread = wordSpread(slot);
    SentenceWord* node = newSentenceWord();
    // With the heap exhausted the word goes unlisted; its token still counts.
    if (node != nullptr) {
      node->slot = slot;
      node->weight = weight;
      node->next = open.words;
      open.words = node;
      attachedRecord[slot] = sentenceCount + 1;
    }
    offerTopWord(slot, count, spread);
  }
  open.tokenCount++;
}

void SummaryEngine::offerTopWord(int32_t slot, int32_t count, double spread) {
  offer(countTop, slot, static_cast<double>(count));
  offer(spreadTop, slot, spread);
}

}  // namespace velmora
