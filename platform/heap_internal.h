// What the region code (heap_region.cc) needs from each platform's heap:
// the caps and accounting of one block, and raw chunks outside the caps that
// heapDestroy still releases.
#ifndef VELMORA_PLATFORM_HEAP_INTERNAL_H_
#define VELMORA_PLATFORM_HEAP_INTERNAL_H_

#include <cstddef>

#include "platform/heap.h"
#include "platform/heap_account.h"

namespace velmora {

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
