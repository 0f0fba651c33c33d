#include "words/word_table.h"

#include <cstring>

#include "words/word_hash.h"

namespace velmora {

WordTable::WordTable(HeapHandle heap)
    : heap_(heap),
      occurrenceHeads_(nullptr),
      occurrenceSerial_(0),
      structWordCount_(0),
      usedSlotCount_(0),
      walkNumber_(0),
      listedSlotCount_(0) {
  // The slots, the marks and the bits start as the zeros of the table's
  // pages: every slot empty. From here on only what a document wrote is
  // cleared.
  heapRegionInit(&occurrenceRegion_);
  if (heap_ == nullptr) return;
  occurrenceHeads_ = static_cast<OccurrenceNode**>(
      heapAlloc(heap_, sizeof(OccurrenceNode*) * kWordTableSize, true));
}

WordTable::~WordTable() {
  if (occurrenceHeads_ == nullptr) return;
  releaseOccurrences();
  heapFree(heap_, occurrenceHeads_);
  occurrenceHeads_ = nullptr;
}

void WordTable::reset() {
  releaseOccurrences();
  forgetWords();
  structWordCount_ = 0;
  occurrenceSerial_ = 0;
}

uint32_t WordTable::beginWalk() const {
  walkNumber_++;
  if (walkNumber_ == 0) {
    // The numbers wrapped: forget every old mark.
    std::memset(walkMark_, 0, sizeof(walkMark_));
    walkNumber_ = 1;
  }
  return walkNumber_;
}

void WordTable::noteUsed(int32_t slot) {
  uint32_t bit = 1u << (slot & 31);
  if ((usedBits_[slot >> 5] & bit) != 0) return;
  usedBits_[slot >> 5] |= bit;
  usedSlots_[usedSlotCount_++] = slot;
}

void WordTable::forgetWords() {
  for (int32_t i = 0; i < usedSlotCount_; i++) {
    int32_t slot = usedSlots_[i];
    entries_[slot].count = 0;
    entries_[slot].text[0] = '\0';
    usedBits_[slot >> 5] = 0;
  }
  usedSlotCount_ = 0;
}

void WordTable::releaseOccurrences() {
  if (occurrenceHeads_ == nullptr) return;
  for (int32_t i = 0; i < listedSlotCount_; i++) occurrenceHeads_[listedSlots_[i]] = nullptr;
  listedSlotCount_ = 0;
  heapRegionRelease(heap_, &occurrenceRegion_);
}

int32_t WordTable::findWord(const char* word) const {
  int32_t slot = wordHash(word, kWordTableSize);
  int32_t misses = 0;
  uint32_t walk = 0;
  for (;;) {
    // Back on a slot of this walk: it would only go round until the limit.
    // Short walks, nearly all of them, are not marked (see kUnmarkedMisses).
    if (misses >= kUnmarkedMisses) {
      if (walk == 0) walk = beginWalk();
      if (walkMark_[slot] == walk) return -1;
      walkMark_[slot] = walk;
    }
    const WordEntry& entry = entries_[slot];
    if (entry.count <= 0) return -1;
    if (std::strcmp(entry.text, word) == 0) return slot;
    misses++;
    if (misses == kWordTableSize) return -1;
    slot = wordRehash(word, slot, kWordTableSize);
  }
}

AddOutcome WordTable::addWord(const char* word, int32_t weight, int32_t* slotOut) {
  int32_t length = static_cast<int32_t>(std::strlen(word));
  return addWordAt(word, length, wordHashOfLength(word, length, kWordTableSize), weight, slotOut);
}

AddOutcome WordTable::addWordWalk(const char* word, int32_t length, int32_t firstSlot,
                                  int32_t weight, int32_t* slotOut) {
  // A slot's text holds at most 67 bytes: a longer word (never from the
  // engine's own passes) is never found equal and is entered cut short.
  const bool fits = length < kWordTextSize;
  const size_t bytes = static_cast<size_t>(fits ? length : kWordTextSize - 1);
  int32_t slot = firstSlot;
  int32_t misses = 0;
  uint32_t walk = 0;
  for (;;) {
    if (misses >= kUnmarkedMisses) {
      if (walk == 0) walk = beginWalk();
      if (walkMark_[slot] == walk) return kGaveUp;
      walkMark_[slot] = walk;
    }
    WordEntry& entry = entries_[slot];
    if (entry.count <= 0) {
      std::memcpy(entry.text, word, bytes);
      entry.text[bytes] = '\0';
      entry.count = weight;
      noteUsed(slot);
      *slotOut = slot;
      return kNewWord;
    }
    if (fits && std::memcmp(entry.text, word, bytes) == 0 && entry.text[bytes] == '\0') {
      entry.count =
          static_cast<int32_t>(static_cast<uint32_t>(entry.count) + static_cast<uint32_t>(weight));
      *slotOut = slot;
      return kKnownWord;
    }
    if (misses == kWordTableSize) return kGaveUp;
    misses++;
    slot = wordRehashOfLength(word, length, slot, kWordTableSize);
  }
}

}  // namespace velmora
