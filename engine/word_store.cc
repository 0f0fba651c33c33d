#include "engine/word_store.h"

#include <cstring>

namespace velmora {

WordStore::WordStore(size_t heapLimitBytes, size_t heapAllocations)
    : heap(nullptr),
      occurrenceHeads(nullptr),
      usedSlotCount(0),
      segmenter{nullptr, nullptr},
      walkNumber(0),
      useNumber(1),
      listedSlotCount(0) {
  // The one full clear: from here on only what a document wrote is cleared.
  std::memset(wordTable, 0, sizeof(wordTable));
  std::memset(walkMark, 0, sizeof(walkMark));
  std::memset(usedMark, 0, sizeof(usedMark));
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
  if (usedMark[slot] == useNumber) return;
  usedMark[slot] = useNumber;
  usedSlots[usedSlotCount++] = slot;
}

void WordStore::forgetWords() {
  for (int32_t i = 0; i < usedSlotCount; i++) {
    WordEntry& entry = wordTable[usedSlots[i]];
    entry.count = 0;
    entry.text[0] = '\0';
  }
  usedSlotCount = 0;
  useNumber++;
  if (useNumber == 0) {
    // The numbers wrapped: forget every old mark.
    std::memset(usedMark, 0, sizeof(usedMark));
    useNumber = 1;
  }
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
