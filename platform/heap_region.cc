// Regions: blocks carved one after another from a list of chunks and given
// back all at once by moving back to the first chunk. The same on every
// platform; the chunks and the accounting come from the platform's heap.
#include <cstdint>

#include "platform/heap_internal.h"

namespace velmora {

struct HeapRegionChunk {
  HeapRegionChunk* next;
  size_t size;  // bytes of the chunk, this header included
};

namespace {

const size_t kRegionAlignment = 8;
const size_t kFirstChunkBytes = 64u * 1024u;
const size_t kLargestChunkBytes = 4u * 1024u * 1024u;

void enterChunk(HeapRegion* region, HeapRegionChunk* chunk) {
  region->current = chunk;
  uintptr_t start = reinterpret_cast<uintptr_t>(chunk) + sizeof(HeapRegionChunk);
  start = (start + kRegionAlignment - 1) & ~static_cast<uintptr_t>(kRegionAlignment - 1);
  region->bump = reinterpret_cast<char*>(start);
  region->end = reinterpret_cast<char*>(chunk) + chunk->size;
}

bool fits(const HeapRegion* region, size_t size) {
  return static_cast<size_t>(region->end - region->bump) >= size;
}

// Moves on to the next kept chunk with room for `size` bytes, or takes a new
// one. Chunks double in size up to kLargestChunkBytes, so small documents
// touch little memory and large ones take few chunks.
bool nextChunk(HeapHandle heap, HeapRegion* region, size_t size) {
  while (region->current != nullptr && region->current->next != nullptr) {
    enterChunk(region, region->current->next);
    if (fits(region, size)) return true;
  }
  size_t bytes = region->chunkBytes < kFirstChunkBytes ? kFirstChunkBytes : region->chunkBytes;
  if (bytes > kLargestChunkBytes) bytes = kLargestChunkBytes;
  size_t need = size + sizeof(HeapRegionChunk) + kRegionAlignment;
  if (bytes < need) bytes = need;
  HeapRegionChunk* chunk = static_cast<HeapRegionChunk*>(heapChunkAlloc(heap, bytes));
  if (chunk == nullptr) return false;
  chunk->next = nullptr;
  chunk->size = bytes;
  if (region->current == nullptr) {
    region->first = chunk;
  } else {
    region->current->next = chunk;
  }
  region->chunkBytes += bytes;
  enterChunk(region, chunk);
  return true;
}

}  // namespace

void heapRegionInit(HeapRegion* region) {
  region->first = nullptr;
  region->current = nullptr;
  region->bump = nullptr;
  region->end = nullptr;
  region->blockBytes = 0;
  region->chunkBytes = 0;
  region->account = nullptr;
}

void* heapRegionAlloc(HeapHandle heap, HeapRegion* region, size_t size) {
  if (heap == nullptr || region == nullptr) return nullptr;
  if (size > kLargestChunkBytes) return nullptr;  // regions are for small blocks
  size_t rounded = (size + kRegionAlignment - 1) & ~(kRegionAlignment - 1);
  if (rounded == 0) rounded = kRegionAlignment;
  // Called once per word occurrence: the account is looked up once and
  // counted inline.
  HeapAccount* account = heapAccount(heap);
  region->account = account;
  if (!heapAccountAllows(*account, rounded)) return nullptr;
  if (!fits(region, rounded) && !nextChunk(heap, region, rounded)) return nullptr;
  char* block = region->bump;
  region->bump += rounded;
  region->blockBytes += rounded;
  heapAccountAdd(account, rounded);
  return block;
}

void heapRegionRelease(HeapHandle heap, HeapRegion* region) {
  if (heap == nullptr || region == nullptr) return;
  heapUncountBlocks(heap, region->blockBytes);
  region->blockBytes = 0;
  // Keep the first chunks up to the bound; the rest go back.
  size_t kept = 0;
  HeapRegionChunk* last = nullptr;
  HeapRegionChunk* chunk = region->first;
  while (chunk != nullptr && kept + chunk->size <= kHeapRegionKeepBytes) {
    kept += chunk->size;
    last = chunk;
    chunk = chunk->next;
  }
  while (chunk != nullptr) {
    HeapRegionChunk* next = chunk->next;
    heapChunkFree(heap, chunk);
    chunk = next;
  }
  region->chunkBytes = kept;
  if (last == nullptr) {
    heapRegionInit(region);
    return;
  }
  last->next = nullptr;
  enterChunk(region, region->first);
}

}  // namespace velmora
