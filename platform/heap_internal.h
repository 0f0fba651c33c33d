// What the region code (heap_region.cc) needs from each platform's heap:
// the caps and accounting of one block, and raw chunks outside the caps that
// heapDestroy still releases.
#ifndef VELMORA_PLATFORM_HEAP_INTERNAL_H_
#define VELMORA_PLATFORM_HEAP_INTERNAL_H_

#include <cstddef>

#include "platform/heap.h"

namespace velmora {

// The caps and the counts of one heap, the same on every system; each
// system's heap keeps one and counts its blocks with the functions below.
struct HeapAccount {
  size_t bytesInUse;
  size_t heldBytes;  // memory taken from the system for the heap's blocks
  size_t peakBytes;
  size_t limitBytes;
  size_t allocationsLeft;
};

// An account with no caps and nothing counted.
inline void heapAccountInit(HeapAccount* account) {
  account->bytesInUse = 0;
  account->heldBytes = 0;
  account->peakBytes = 0;
  account->limitBytes = kHeapNoLimit;
  account->allocationsLeft = kHeapNoLimit;
}

// Whether one more block of `size` bytes stays within the caps.
inline bool heapAccountAllows(const HeapAccount& account, size_t size) {
  if (account.allocationsLeft == 0) return false;
  return account.limitBytes == kHeapNoLimit ||
         (size <= account.limitBytes && account.bytesInUse <= account.limitBytes - size);
}

// Counts one block of `size` bytes as allocated.
inline void heapAccountAdd(HeapAccount* account, size_t size) {
  if (account->allocationsLeft != kHeapNoLimit) account->allocationsLeft--;
  account->bytesInUse += size;
  if (account->bytesInUse > account->peakBytes) account->peakBytes = account->bytesInUse;
}

// The account of `heap` (each system's heap file has one).
HeapAccount* heapAccount(HeapHandle heap);

// Takes `bytes` back from heapBytesInUse (blocks given back together).
void heapUncountBlocks(HeapHandle heap, size_t bytes);

// Raw memory for a region's chunk, counted in heapHeldBytes only; null when
// the system has none.
void* heapChunkAlloc(HeapHandle heap, size_t size);
void heapChunkFree(HeapHandle heap, void* chunk);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_HEAP_INTERNAL_H_
