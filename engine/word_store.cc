#include "engine/word_store.h"

#include <cstring>

namespace velmora {

WordStore::WordStore(size_t heapLimitBytes, size_t heapAllocations)
    : heap(nullptr), occurrenceHeads(nullptr), segmenter{nullptr, nullptr}, walkNumber(0) {
  std::memset(walkMark, 0, sizeof(walkMark));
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

OccurrenceNode* WordStore::newOccurrence(int32_t serial) {
  OccurrenceNode* node =
      static_cast<OccurrenceNode*>(heapAlloc(heap, sizeof(OccurrenceNode), true));
  if (node == nullptr) return nullptr;
  node->serial = serial;
  node->next = nullptr;
  return node;
}

void WordStore::releaseOccurrences() {
  if (occurrenceHeads == nullptr) return;
  for (int32_t slot = 0; slot < kWordTableSize; slot++) {
    OccurrenceNode* node = occurrenceHeads[slot];
    while (node != nullptr) {
      OccurrenceNode* next = node->next;
      heapFree(heap, node);
      node = next;
    }
    occurrenceHeads[slot] = nullptr;
  }
}

}  // namespace velmora
