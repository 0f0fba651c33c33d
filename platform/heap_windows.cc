// Private heap on Windows: a Win32 heap without serialization. The cap for
// tests is kept beside the Win32 heap handle, counted with HeapSize.
#include <windows.h>

#include <cstdlib>

#include "platform/heap.h"
#include "platform/heap_internal.h"

namespace velmora {

struct PrivateHeap {
  HANDLE handle;
  size_t bytesInUse;
  size_t heldBytes;  // HeapSize of every live block and region chunk
  size_t peakBytes;
  size_t limitBytes;
  size_t allocationsLeft;
};

HeapHandle heapCreate() {
  PrivateHeap* heap = static_cast<PrivateHeap*>(std::calloc(1, sizeof(PrivateHeap)));
  if (heap == nullptr) return nullptr;
  // 4 MB initial size, no maximum: the heap grows as needed.
  heap->handle = HeapCreate(HEAP_NO_SERIALIZE, kHeapInitialSize, 0);
  if (heap->handle == nullptr) {
    std::free(heap);
    return nullptr;
  }
  heap->limitBytes = kHeapNoLimit;
  heap->allocationsLeft = kHeapNoLimit;
  return heap;
}

void* heapAlloc(HeapHandle heap, size_t size, bool zeroFill) {
  if (heap == nullptr) return nullptr;
  if (size == 0) size = 1;
  if (!heapWithinCaps(heap, size)) return nullptr;
  DWORD flags = HEAP_NO_SERIALIZE | (zeroFill ? HEAP_ZERO_MEMORY : 0);
  void* block = HeapAlloc(heap->handle, flags, size);
  if (block == nullptr) return nullptr;
  size_t held = HeapSize(heap->handle, HEAP_NO_SERIALIZE, block);
  heap->heldBytes += held;
  heapCountBlock(heap, held);
  return block;
}

void heapFree(HeapHandle heap, void* block) {
  if (heap == nullptr || block == nullptr) return;
  size_t held = HeapSize(heap->handle, HEAP_NO_SERIALIZE, block);
  heap->bytesInUse -= held;
  heap->heldBytes -= held;
  HeapFree(heap->handle, HEAP_NO_SERIALIZE, block);
}

bool heapWithinCaps(HeapHandle heap, size_t size) {
  if (heap->allocationsLeft == 0) return false;
  return heap->limitBytes == kHeapNoLimit ||
         (size <= heap->limitBytes && heap->bytesInUse <= heap->limitBytes - size);
}

void heapCountBlock(HeapHandle heap, size_t size) {
  if (heap->allocationsLeft != kHeapNoLimit) heap->allocationsLeft--;
  heap->bytesInUse += size;
  if (heap->bytesInUse > heap->peakBytes) heap->peakBytes = heap->bytesInUse;
}

void heapUncountBlocks(HeapHandle heap, size_t bytes) { heap->bytesInUse -= bytes; }

void* heapChunkAlloc(HeapHandle heap, size_t size) {
  void* chunk = HeapAlloc(heap->handle, HEAP_NO_SERIALIZE, size);
  if (chunk != nullptr) heap->heldBytes += HeapSize(heap->handle, HEAP_NO_SERIALIZE, chunk);
  return chunk;
}

void heapChunkFree(HeapHandle heap, void* chunk) {
  heap->heldBytes -= HeapSize(heap->handle, HEAP_NO_SERIALIZE, chunk);
  HeapFree(heap->handle, HEAP_NO_SERIALIZE, chunk);
}

void heapDestroy(HeapHandle heap) {
  if (heap == nullptr) return;
  HeapDestroy(heap->handle);
  std::free(heap);
}

void heapSetLimits(HeapHandle heap, size_t limitBytes, size_t allocationsLeft) {
  if (heap == nullptr) return;
  heap->limitBytes = limitBytes;
  heap->allocationsLeft = allocationsLeft;
}

void* tableAlloc(size_t size) {
  if (size == 0) return nullptr;
  // Committed pages read as zero and get memory when first touched.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void tableFree(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

size_t heapBytesInUse(HeapHandle heap) { return heap == nullptr ? 0 : heap->bytesInUse; }
size_t heapPeakBytes(HeapHandle heap) { return heap == nullptr ? 0 : heap->peakBytes; }
size_t heapHeldBytes(HeapHandle heap) { return heap == nullptr ? 0 : heap->heldBytes; }

}  // namespace velmora
