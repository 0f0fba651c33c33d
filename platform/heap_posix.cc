// Size-class heap for POSIX systems.
//
// Small blocks (up to kMaxSmall bytes) are carved from large chunks and kept
// on one free list per 16-byte size class, so allocating or freeing a node is
// a few instructions. Larger blocks come from malloc and are linked into a
// list so that heapDestroy can release them. Every block carries a 16-byte
// header holding its class (or its size, for large blocks), which keeps the
// payload 16-byte aligned.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/heap.h"

namespace velmora {

namespace {

const size_t kGranule = 16;
const size_t kMaxSmall = 1024;
const size_t kClassCount = kMaxSmall / kGranule;
const size_t kHeaderSize = 16;
const size_t kChunkGrowth = 4u * 1024u * 1024u;

struct FreeBlock {
  FreeBlock* next;
};

struct Chunk {
  Chunk* next;
  size_t size;
};

// Header in front of every block. For a small block `sizeClass` is its class
// index; for a large block it is kClassCount and `link` points to its
// LargeBlock record.
struct BlockHeader {
  uint32_t sizeClass;
  uint32_t unused;
  void* link;
};
static_assert(sizeof(BlockHeader) <= kHeaderSize, "header must fit");

struct LargeBlock {
  LargeBlock* prev;
  LargeBlock* next;
  size_t size;
  size_t padding;  // keeps the header after it 16-byte aligned
};
static_assert(sizeof(LargeBlock) % 16 == 0, "large block record alignment");

}  // namespace

struct PrivateHeap {
  FreeBlock* freeLists[kClassCount];
  Chunk* chunks;
  char* bump;         // next unused byte of the newest chunk
  char* bumpEnd;      // end of the newest chunk
  LargeBlock* large;  // every live large block
  size_t bytesInUse;
  size_t peakBytes;
  size_t limitBytes;
  size_t allocationsLeft;
};

static bool addChunk(PrivateHeap* heap, size_t minimum) {
  size_t size = kChunkGrowth;
  if (size < minimum + sizeof(Chunk) + kGranule) size = minimum + sizeof(Chunk) + kGranule;
  Chunk* chunk = static_cast<Chunk*>(std::malloc(size));
  if (chunk == nullptr) return false;
  chunk->next = heap->chunks;
  chunk->size = size;
  heap->chunks = chunk;
  uintptr_t start = reinterpret_cast<uintptr_t>(chunk) + sizeof(Chunk);
  start = (start + kGranule - 1) & ~(static_cast<uintptr_t>(kGranule) - 1);
  heap->bump = reinterpret_cast<char*>(start);
  heap->bumpEnd = reinterpret_cast<char*>(chunk) + size;
  return true;
}

HeapHandle heapCreate() {
  PrivateHeap* heap = static_cast<PrivateHeap*>(std::calloc(1, sizeof(PrivateHeap)));
  if (heap == nullptr) return nullptr;
  heap->limitBytes = kHeapNoLimit;
  heap->allocationsLeft = kHeapNoLimit;
  if (!addChunk(heap, kHeapInitialSize - sizeof(Chunk) - kGranule)) {
    std::free(heap);
    return nullptr;
  }
  return heap;
}

static bool withinLimits(PrivateHeap* heap, size_t size) {
  if (heap->allocationsLeft == 0) return false;
  if (heap->limitBytes != kHeapNoLimit &&
      (size > heap->limitBytes || heap->bytesInUse > heap->limitBytes - size))
    return false;
  return true;
}

static void account(PrivateHeap* heap, size_t size) {
  if (heap->allocationsLeft != kHeapNoLimit) heap->allocationsLeft--;
  heap->bytesInUse += size;
  if (heap->bytesInUse > heap->peakBytes) heap->peakBytes = heap->bytesInUse;
}

void* heapAlloc(HeapHandle heap, size_t size, bool zeroFill) {
  if (heap == nullptr) return nullptr;
  if (size == 0) size = 1;
  if (size <= kMaxSmall) {
    size_t cls = (size - 1) / kGranule;
    size_t classBytes = (cls + 1) * kGranule;
    if (!withinLimits(heap, classBytes)) return nullptr;
    char* block;
    if (heap->freeLists[cls] != nullptr) {
      FreeBlock* head = heap->freeLists[cls];
      heap->freeLists[cls] = head->next;
      block = reinterpret_cast<char*>(head) - kHeaderSize;
    } else {
      size_t need = kHeaderSize + classBytes;
      if (static_cast<size_t>(heap->bumpEnd - heap->bump) < need && !addChunk(heap, need))
        return nullptr;
      block = heap->bump;
      heap->bump += need;
    }
    BlockHeader* header = reinterpret_cast<BlockHeader*>(block);
    header->sizeClass = static_cast<uint32_t>(cls);
    header->link = nullptr;
    account(heap, classBytes);
    char* payload = block + kHeaderSize;
    if (zeroFill) std::memset(payload, 0, classBytes);
    return payload;
  }
  if (!withinLimits(heap, size)) return nullptr;
  if (size > static_cast<size_t>(-1) - sizeof(LargeBlock) - kHeaderSize) return nullptr;
  char* raw = static_cast<char*>(zeroFill ? std::calloc(1, sizeof(LargeBlock) + kHeaderSize + size)
                                          : std::malloc(sizeof(LargeBlock) + kHeaderSize + size));
  if (raw == nullptr) return nullptr;
  LargeBlock* record = reinterpret_cast<LargeBlock*>(raw);
  record->prev = nullptr;
  record->next = heap->large;
  record->size = size;
  if (heap->large != nullptr) heap->large->prev = record;
  heap->large = record;
  BlockHeader* header = reinterpret_cast<BlockHeader*>(raw + sizeof(LargeBlock));
  header->sizeClass = static_cast<uint32_t>(kClassCount);
  header->link = record;
  account(heap, size);
  return raw + sizeof(LargeBlock) + kHeaderSize;
}

void heapFree(HeapHandle heap, void* block) {
  if (heap == nullptr || block == nullptr) return;
  char* start = static_cast<char*>(block) - kHeaderSize;
  BlockHeader* header = reinterpret_cast<BlockHeader*>(start);
  if (header->sizeClass < kClassCount) {
    size_t cls = header->sizeClass;
    heap->bytesInUse -= (cls + 1) * kGranule;
    FreeBlock* node = static_cast<FreeBlock*>(block);
    node->next = heap->freeLists[cls];
    heap->freeLists[cls] = node;
    return;
  }
  LargeBlock* record = static_cast<LargeBlock*>(header->link);
  if (record->prev != nullptr)
    record->prev->next = record->next;
  else
    heap->large = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  heap->bytesInUse -= record->size;
  std::free(record);
}

void heapDestroy(HeapHandle heap) {
  if (heap == nullptr) return;
  for (LargeBlock* record = heap->large; record != nullptr;) {
    LargeBlock* next = record->next;
    std::free(record);
    record = next;
  }
  for (Chunk* chunk = heap->chunks; chunk != nullptr;) {
    Chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  std::free(heap);
}

void heapSetLimits(HeapHandle heap, size_t limitBytes, size_t allocationsLeft) {
  if (heap == nullptr) return;
  heap->limitBytes = limitBytes;
  heap->allocationsLeft = allocationsLeft;
}

size_t heapBytesInUse(HeapHandle heap) { return heap == nullptr ? 0 : heap->bytesInUse; }
size_t heapPeakBytes(HeapHandle heap) { return heap == nullptr ? 0 : heap->peakBytes; }

}  // namespace velmora
