#include "engine/word_store.h"

#include <cstring>

#include "engine/word_hash.h"

namespace velmora {

WordStore::WordStore(size_t heapLimitBytes, size_t heapAllocations)
    : heap(nullptr),
      occurrenceHeads(nullptr),
      usedSlotCount(0),
      segmenter{nullptr, nullptr},
      walkNumber(0),
      listedSlotCount(0) {
  // The word table, the marks and the bits start as tableAlloc's zeros: every
  // slot empty. From here on only what a document wrote is cleared.
  heapRegionInit(&occurrenceRegion);
  heap = heapCreate();
  if (heap == nullptr) return;
  heapSetLimits(heap, heapLimitBytes, heapAllocations);
  occurrenceHeads = static_cast<OccurrenceNode**>(
      heapAlloc(heap, sizeof(OccurrenceNode*) * kWordTableSize, true));
}

WordStore::~WordStore() {
  if (occurrenceHeads != nullptr) {
    releaseOccurrences();
    heapFree(heap, occurrenceHeads);
    occurrenceHeads = nullptr;
  }
  // Destroying the heap releases anything still in it.
  heapDestroy(heap);
  heap = nullptr;
}

void* WordStore::operator new(size_t size) {
  void* block = tableAlloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* WordStore::operator new(size_t size, const std::nothrow_t&) noexcept {
  return tableAlloc(size);
}

void WordStore::operator delete(void* block, size_t size) noexcept { tableFree(block, size); }

uint32_t WordStore::beginWalk() const {
  walkNumber++;
  if (walkNumber == 0) {
    // The numbers wrapped: forget every old mark.
    std::memset(walkMark, 0, sizeof(walkMark));
    walkNumber = 1;
  }
  return walkNumber;
}

void WordStore::noteUsed(int32_t slot) {
  uint32_t bit = 1u << (slot & 31);
  if ((usedBits[slot >> 5] & bit) != 0) return;
  usedBits[slot >> 5] |= bit;
  usedSlots[usedSlotCount++] = slot;
}

void WordStore::forgetWords() {
  for (int32_t i = 0; i < usedSlotCount; i++) {
    int32_t slot = usedSlots[i];
    wordTable[slot].count = 0;
    wordTable[slot].text[0] = '\0';
    usedBits[slot >> 5] = 0;
  }
  usedSlotCount = 0;
}

void WordStore::releaseOccurrences() {
  if (occurrenceHeads == nullptr) return;
  for (int32_t i = 0; i < listedSlotCount; i++) occurrenceHeads[listedSlots[i]] = nullptr;
  listedSlotCount = 0;
  heapRegionRelease(heap, &occurrenceRegion);
}

int32_t WordStore::findWord(const char* word) const {
  int32_t slot = wordHash(word, kWordTableSize);
  int32_t misses = 0;
  uint32_t walk = 0;
  for (;;) {
    // Back on a slot of this walk: it would only go round until the limit.
    // Short walks, nearly all of them, are not marked (see kUnmarkedMisses).
    if (misses >= kUnmarkedMisses) {
      if (walk == 0) walk = beginWalk();
      if (walkMark[slot] == walk) return -1;
      walkMark[slot] = walk;
    }
    const WordEntry& entry = wordTable[slot];
    if (entry.count <= 0) return -1;
    if (std::strcmp(entry.text, word) == 0) return slot;
    misses++;
    if (misses == kWordTableSize) return -1;
    slot = wordRehash(word, slot, kWordTableSize);
  }
}

AddOutcome WordStore::addWord(const char* word, int32_t weight, int32_t* slotOut) {
  int32_t length = static_cast<int32_t>(std::strlen(word));
  return addWordAt(word, length, wordHashOfLength(word, length, kWordTableSize), weight, slotOut);
}

AddOutcome WordStore::addWordWalk(const char* word, int32_t length, int32_t firstSlot,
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
      if (walkMark[slot] == walk) return kGaveUp;
      walkMark[slot] = walk;
    }
    WordEntry& entry = wordTable[slot];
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
