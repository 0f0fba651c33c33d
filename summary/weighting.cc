// The word step of the splitting pass: every word token is weighed, attached
// once to the open sentence record and offered to the two top-ten lists.
#include <cstring>

#include "summary/splitting.h"
#include "summary/summary_rules.h"
#include "util/prefetch.h"

namespace velmora {

// Occurrence lists do not change during a pass, so inside a pass (odd pass
// number, see splitting.cc) a word's spread is computed once.
double Splitting::wordSpread(int32_t slot, uint32_t cachedPass) {
  SlotWork& work = slotWork_[slot];
  if ((cachedPass & 1u) != 0 && work.spreadPass == cachedPass) return work.spreadCache;
  int64_t nodes = 0;
  int64_t serialSum = 0;  // 64 bits: a long document's serials overflow 32
  for (const OccurrenceNode* node = words_.occurrences(slot); node != nullptr; node = node->next) {
    nodes++;
    serialSum += node->serial;
  }
  double mean = nodes == 0 ? 0.0 : static_cast<double>(serialSum) / static_cast<double>(nodes);
  double spread = 0.0;
  for (const OccurrenceNode* node = words_.occurrences(slot); node != nullptr; node = node->next) {
    double distance = static_cast<double>(node->serial) - mean;
    spread += distance * distance;
  }
  work.spreadPass = passNumber_;
  work.spreadCache = spread;
  return spread;
}

// The same sums over every list at once. Nodes were made in serial order,
// one per entry without kNoNode, so a forward sweep over the entries gives
// each word's node count and serial sum, and a backward sweep meets each
// word's serials newest first, as its list runs: the additions happen in
// the same order as in wordSpread and give the same doubles.
void Splitting::sweepSpreads(const TokenSlots& slots) {
  // The sweep sums are zero outside a sweep (the engine's pages start so,
  // and the last loop below clears what the sweep used). Each spread is
  // summed where it is kept, from 0.0 as in wordSpread.
  auto prefetchWork = [this](int32_t entry) {
    if (entry != kNoSlot) util::prefetch(&slotWork_[entry & kSlotMask]);
  };
  // Far enough ahead to hide a miss beyond the caches at this loop's pace.
  const int32_t kAhead = 48;
  int32_t serial = slots.firstSerial;
  for (int32_t i = 0; i < slots.count; i++) {
    if (i + kAhead < slots.count) prefetchWork(slots.entries[i + kAhead]);
    int32_t entry = slots.entries[i];
    if (entry == kNoSlot) continue;
    serial++;
    if ((entry & kNoNode) != 0) continue;
    SlotWork& work = slotWork_[entry];
    if (work.sweepNodes == 0) work.spreadCache = 0.0;
    work.sweepNodes++;
    work.sweep.serialSum += static_cast<int64_t>(serial);
  }
  for (int32_t i = slots.count - 1; i >= 0; i--) {
    if (i >= kAhead) prefetchWork(slots.entries[i - kAhead]);
    int32_t entry = slots.entries[i];
    if (entry == kNoSlot) continue;
    if ((entry & kNoNode) == 0) {
      SlotWork& work = slotWork_[entry];
      // The newest occurrence comes first: the mean is taken there, and a
      // negative count says it has been.
      if (work.sweepNodes > 0) {
        double mean =
            static_cast<double>(work.sweep.serialSum) / static_cast<double>(work.sweepNodes);
        work.sweep.mean = mean;
        work.sweepNodes = -1;
      }
      double distance = static_cast<double>(serial) - work.sweep.mean;
      work.spreadCache += distance * distance;
    }
    serial--;
  }
  const int32_t listed = words_.listedSlotTotal();
  for (int32_t i = 0; i < listed; i++) {
    SlotWork& work = slotWork_[words_.listedSlot(i)];
    work.spreadPass = passNumber_;
    work.sweepNodes = 0;
    work.sweep.serialSum = 0;
  }
}

void Splitting::weighWord(const char* token) {
  if (!sentences_.hasOpen()) return;
  weighSlot(words_.findWord(token));
}

void Splitting::weighSlot(int32_t slot, int32_t wordLength) {
  if (!sentences_.hasOpen()) return;
  if (slot < 0) return;
  SentenceRecord& open = sentences_.open();
  const int32_t openMark = sentences_.count() + 1;
  // The mark says whether the word is on the open record's list already;
  // the weight is needed only when it is not.
  SlotWork& work = slotWork_[slot];
  if (work.attachedRecord != openMark) {
    const WordEntry& entry = words_.entry(slot);
    int32_t count = entry.count;
    size_t length = wordLength >= 0 ? static_cast<size_t>(wordLength) : std::strlen(entry.text);
    double weight = wordWeight(count, logOfLength_[length]);
    double spread = wordSpread(slot, passNumber_);
    SentenceWord* node = sentences_.newWord();
    // With the heap exhausted the word goes unlisted; its token still counts.
    if (node != nullptr) {
      node->slot = slot;
      node->weight = weight;
      node->next = open.words;
      open.words = node;
      work.attachedRecord = openMark;
    }
    top_.offer(slot, count, spread);
  }
  open.tokenCount++;
}

}  // namespace velmora
