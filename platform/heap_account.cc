// The caps and counts of a private heap, over each system's heapAccount.
#include "platform/heap.h"
#include "platform/heap_internal.h"

namespace velmora {

// Sets both caps outright, so a count set here goes down by one with each later allocation unless
// it is kHeapNoLimit; a null heap is ignored.
void heapSetLimits(HeapHandle heap, size_t limitBytes, size_t allocationsLeft) {
  if (heap == nullptr) return;
  heapAccount(heap)->limitBytes = limitBytes;
  heapAccount(heap)->allocationsLeft = allocationsLeft;
}

size_t heapBytesInUse(HeapHandle heap) {
  return heap == nullptr ? 0 : heapAccount(heap)->bytesInUse;
}
size_t heapPeakBytes(HeapHandle heap) { return heap == nullptr ? 0 : heapAccount(heap)->peakBytes; }
size_t heapHeldBytes(HeapHandle heap) { return heap == nullptr ? 0 : heapAccount(heap)->heldBytes; }

// Unlike the readers above, this does not check for a null heap.
void heapUncountBlocks(HeapHandle heap, size_t bytes) { heapAccount(heap)->bytesInUse -= bytes; }

}  // namespace velmora
