// Private heap on Windows: a Win32 heap without serialization. The cap for
// tests is kept beside the Win32 heap handle, each block counted with HeapSize.
#include <windows.h>

#include <cstdlib>

#include "platform/heap.h"
#include "platform/heap_internal.h"

namespace velmora {

struct PrivateHeap {
  HANDLE handle;
  HeapAccount account;  // held: HeapSize of every live block and region chunk
};

HeapAccount* heapAccount(HeapHandle heap) { return &heap->account; }

HeapHandle heapCreate() {
  PrivateHeap* heap = static_cast<PrivateHeap*>(std::calloc(1, sizeof(PrivateHeap)));
  if (heap == nullptr) return nullptr;
  // 4 MB initial size, no maximum: the heap grows as needed.
  heap->handle = HeapCreate(HEAP_NO_SERIALIZE, kHeapInitialSize, 0);
  if (heap->handle == nullptr) {
    std::free(heap);
    return nullptr;
  }
  heapAccountInit(&heap->account);
  return heap;
}

void* heapAlloc(HeapHandle heap, size_t size, bool zeroFill) {
  if (heap == nullptr) return nullptr;
  if (size == 0) size = 1;
  if (!heapAccountAllows(heap->account, size)) return nullptr;
  DWORD flags = HEAP_NO_SERIALIZE | (zeroFill ? HEAP_ZERO_MEMORY : 0);
  void* block = HeapAlloc(heap->handle, flags, size);
  if (block == nullptr) return nullptr;
  size_t held = HeapSize(heap->handle, HEAP_NO_SERIALIZE, block);
  heap->account.heldBytes += held;
  heapAccountAdd(&heap->account, held);
  return block;
}

void heapFree(HeapHandle heap, void* block) {
  if (heap == nullptr || block == nullptr) return;
  size_t held = HeapSize(heap->handle, HEAP_NO_SERIALIZE, block);
  heap->account.bytesInUse -= held;
  heap->account.heldBytes -= held;
  HeapFree(heap->handle, HEAP_NO_SERIALIZE, block);
}

void* heapChunkAlloc(HeapHandle heap, size_t size) {
  void* chunk = HeapAlloc(heap->handle, HEAP_NO_SERIALIZE, size);
  if (chunk != nullptr) heap->account.heldBytes += HeapSize(heap->handle, HEAP_NO_SERIALIZE, chunk);
  return chunk;
}

void heapChunkFree(HeapHandle heap, void* chunk) {
  heap->account.heldBytes -= HeapSize(heap->handle, HEAP_NO_SERIALIZE, chunk);
  HeapFree(heap->handle, HEAP_NO_SERIALIZE, chunk);
}

void heapDestroy(HeapHandle heap) {
  if (heap == nullptr) return;
  HeapDestroy(heap->handle);
  std::free(heap);
}

void* tableAlloc(size_t size) {
  if (size == 0) return nullptr;
  // Committed pages read as zero and get memory when first touched.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void tableFree(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace velmora
