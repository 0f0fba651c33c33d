#include "engine/word_store.h"

#include <cstring>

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

OccurrenceNode* WordStore::newOccurrence(int32_t serial) {
  OccurrenceNode* node = static_cast<OccurrenceNode*>(
      heapRegionAlloc(heap, &occurrenceRegion, sizeof(OccurrenceNode)));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, sizeof(OccurrenceNode));
  node->serial = serial;
  node->next = nullptr;
  return node;
}

void WordStore::linkOccurrence(int32_t slot, OccurrenceNode* node) {
  if (occurrenceHeads[slot] == nullptr) listedSlots[listedSlotCount++] = slot;
  node->next = occurrenceHeads[slot];
  occurrenceHeads[slot] = node;
}

void WordStore::releaseOccurrences() {
  if (occurrenceHeads == nullptr) return;
  for (int32_t i = 0; i < listedSlotCount; i++) occurrenceHeads[listedSlots[i]] = nullptr;
  listedSlotCount = 0;
  heapRegionRelease(heap, &occurrenceRegion);
}

}  // namespace velmora
