// Size-class heap for POSIX systems.
//
// Small blocks (up to kMaxSmall bytes) are carved from large chunks and kept
// on one free list per 16-byte size class, so allocating or freeing a node is
// a few instructions. Larger blocks come from malloc and are linked into a
// list so that heapDestroy can release them. Every block carries a 16-byte
// header holding its class (or its size, for large blocks), which keeps the
// payload 16-byte aligned.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/heap.h"
#include "platform/heap_internal.h"

// Under AddressSanitizer (and its leak checker) tables are ordinary blocks.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAK_CHECKED 1
#endif
#endif
#ifndef VELMORA_LEAK_CHECKED
#define VELMORA_LEAK_CHECKED 0
#endif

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
  size_t mapped;  // from tableAlloc: the bytes it was asked for; else 0
};
static_assert(sizeof(LargeBlock) % 16 == 0, "large block record alignment");

}  // namespace

struct PrivateHeap {
  FreeBlock* freeLists[kClassCount];
  Chunk* chunks;
  char* bump;         // next unused byte of the newest chunk
  char* bumpEnd;      // end of the newest chunk
  LargeBlock* large;  // every live large block and region chunk
  // Freed mapped blocks kept for the next large blocks (null: none). Not on
  // `large`; held, but not in use.
  LargeBlock* spares[2];
  HeapAccount account;  // held: chunks and large blocks taken from malloc
};

HeapAccount* heapAccount(HeapHandle heap) { return &heap->account; }

static bool addChunk(PrivateHeap* heap, size_t minimum) {
  size_t size = kChunkGrowth;
  if (size < minimum + sizeof(Chunk) + kGranule) size = minimum + sizeof(Chunk) + kGranule;
  Chunk* chunk = static_cast<Chunk*>(std::malloc(size));
  if (chunk == nullptr) return false;
  chunk->next = heap->chunks;
  chunk->size = size;
  heap->chunks = chunk;
  heap->account.heldBytes += size;
  uintptr_t start = reinterpret_cast<uintptr_t>(chunk) + sizeof(Chunk);
  start = (start + kGranule - 1) & ~(static_cast<uintptr_t>(kGranule) - 1);
  heap->bump = reinterpret_cast<char*>(start);
  heap->bumpEnd = reinterpret_cast<char*>(chunk) + size;
  return true;
}

HeapHandle heapCreate() {
  PrivateHeap* heap = static_cast<PrivateHeap*>(std::calloc(1, sizeof(PrivateHeap)));
  if (heap == nullptr) return nullptr;
  heapAccountInit(&heap->account);
  if (!addChunk(heap, kHeapInitialSize - sizeof(Chunk) - kGranule)) {
    std::free(heap);
    return nullptr;
  }
  return heap;
}

// Blocks from this size on come from tableAlloc: fresh zero pages, touched
// only where used, huge where the system allows.
const size_t kMappedBlockSize = 1024u * 1024u;
// A freed mapped block of at most this many bytes is kept as a spare: a
// request's cut arrays come back at the same sizes document after
// document, and a kept block costs a memset instead of new pages, their
// faults and the unmapping.
// Under the leak checker blocks are never reused, so that it sees every
// one.
const size_t kSpareBytes = VELMORA_LEAK_CHECKED ? 0 : 8u * 1024u * 1024u;

// The smallest spare that holds `total` bytes, taken off the spares; null
// when none does.
static LargeBlock* takeSpare(PrivateHeap* heap, size_t total) {
  int best = -1;
  for (int i = 0; i < 2; i++) {
    LargeBlock* spare = heap->spares[i];
    if (spare == nullptr || spare->mapped < total) continue;
    if (best < 0 || spare->mapped < heap->spares[best]->mapped) best = i;
  }
  if (best < 0) return nullptr;
  LargeBlock* spare = heap->spares[best];
  heap->spares[best] = nullptr;
  return spare;
}

// A block from malloc (or mapped), linked into the heap's list of large
// blocks; not counted in bytesInUse.
static void* takeLarge(PrivateHeap* heap, size_t size, bool zeroFill) {
  if (size > static_cast<size_t>(-1) / 2) return nullptr;
  size_t total = sizeof(LargeBlock) + kHeaderSize + size;
  bool mapped = total >= kMappedBlockSize;
  char* raw;
  size_t mappedBytes = 0;
  LargeBlock* spare = mapped ? takeSpare(heap, total) : nullptr;
  if (spare != nullptr) {
    raw = reinterpret_cast<char*>(spare);
    mappedBytes = spare->mapped;
    heap->account.heldBytes -= mappedBytes;
    if (zeroFill) std::memset(raw + sizeof(LargeBlock) + kHeaderSize, 0, size);
  } else if (mapped) {
    raw = static_cast<char*>(tableAlloc(total));
    mappedBytes = total;
  } else {
    raw = static_cast<char*>(zeroFill ? std::calloc(1, total) : std::malloc(total));
  }
  if (raw == nullptr) return nullptr;
  LargeBlock* record = reinterpret_cast<LargeBlock*>(raw);
  record->mapped = mappedBytes;
  record->prev = nullptr;
  record->next = heap->large;
  record->size = size;
  if (heap->large != nullptr) heap->large->prev = record;
  heap->large = record;
  BlockHeader* header = reinterpret_cast<BlockHeader*>(raw + sizeof(LargeBlock));
  header->sizeClass = static_cast<uint32_t>(kClassCount);
  header->link = record;
  heap->account.heldBytes += total;
  return raw + sizeof(LargeBlock) + kHeaderSize;
}

// Keeps a freed mapped block as a spare when it is small enough, in place
// of a smaller spare when both are taken; unmaps what is not kept.
static void keepOrFree(PrivateHeap* heap, LargeBlock* record) {
  if (record->mapped <= kSpareBytes) {
    int slot = heap->spares[0] == nullptr ? 0 : heap->spares[1] == nullptr ? 1 : -1;
    if (slot < 0) {
      slot = heap->spares[0]->mapped < heap->spares[1]->mapped ? 0 : 1;
      if (heap->spares[slot]->mapped >= record->mapped) slot = -1;
    }
    if (slot >= 0) {
      LargeBlock* dropped = heap->spares[slot];
      if (dropped != nullptr) {
        heap->account.heldBytes -= dropped->mapped;
        tableFree(dropped, dropped->mapped);
      }
      heap->spares[slot] = record;
      heap->account.heldBytes += record->mapped;
      return;
    }
  }
  tableFree(record, record->mapped);
}

// Unlinks and frees a block from takeLarge, keeping it as a spare when
// `spare` allows; returns its size.
static size_t dropLarge(PrivateHeap* heap, void* block, bool spare) {
  BlockHeader* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kHeaderSize);
  LargeBlock* record = static_cast<LargeBlock*>(header->link);
  if (record->prev != nullptr)
    record->prev->next = record->next;
  else
    heap->large = record->next;
  if (record->next != nullptr) record->next->prev = record->prev;
  size_t size = record->size;
  size_t total = sizeof(LargeBlock) + kHeaderSize + size;
  heap->account.heldBytes -= total;
  if (record->mapped != 0 && spare) {
    keepOrFree(heap, record);
  } else if (record->mapped != 0) {
    tableFree(record, record->mapped);
  } else {
    std::free(record);
  }
  return size;
}

void* heapAlloc(HeapHandle heap, size_t size, bool zeroFill) {
  if (heap == nullptr) return nullptr;
  if (size == 0) size = 1;
  if (size <= kMaxSmall) {
    size_t cls = (size - 1) / kGranule;
    size_t classBytes = (cls + 1) * kGranule;
    if (!heapAccountAllows(heap->account, classBytes)) return nullptr;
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
    heapAccountAdd(&heap->account, classBytes);
    char* payload = block + kHeaderSize;
    if (zeroFill) std::memset(payload, 0, classBytes);
    return payload;
  }
  if (!heapAccountAllows(heap->account, size)) return nullptr;
  void* block = takeLarge(heap, size, zeroFill);
  if (block == nullptr) return nullptr;
  heapAccountAdd(&heap->account, size);
  return block;
}

void heapFree(HeapHandle heap, void* block) {
  if (heap == nullptr || block == nullptr) return;
  char* start = static_cast<char*>(block) - kHeaderSize;
  BlockHeader* header = reinterpret_cast<BlockHeader*>(start);
  if (header->sizeClass < kClassCount) {
    size_t cls = header->sizeClass;
    heap->account.bytesInUse -= (cls + 1) * kGranule;
    FreeBlock* node = static_cast<FreeBlock*>(block);
    node->next = heap->freeLists[cls];
    heap->freeLists[cls] = node;
    return;
  }
  heap->account.bytesInUse -= dropLarge(heap, block, true);
}

void heapDestroy(HeapHandle heap) {
  if (heap == nullptr) return;
  for (LargeBlock* record = heap->large; record != nullptr;) {
    LargeBlock* next = record->next;
    if (record->mapped != 0) {
      tableFree(record, record->mapped);
    } else {
      std::free(record);
    }
    record = next;
  }
  for (LargeBlock* spare : heap->spares) {
    if (spare != nullptr) tableFree(spare, spare->mapped);
  }
  for (Chunk* chunk = heap->chunks; chunk != nullptr;) {
    Chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  std::free(heap);
}

#if !VELMORA_LEAK_CHECKED
namespace {
const size_t kHugePage = 2u * 1024u * 1024u;

size_t tableBytes(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace
#endif

void* tableAlloc(size_t size) {
  if (size == 0 || size > static_cast<size_t>(-1) / 2) return nullptr;
#if VELMORA_LEAK_CHECKED
  // The leak checker looks for pointers in allocated blocks, not in
  // mappings: a heap reachable only from an engine would look leaked.
  return std::calloc(1, size);
#else
  size_t bytes = tableBytes(size);
  // Map one huge page more than needed and trim, so the block starts on a
  // huge-page boundary.
  void* mapped =
      mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kHugePage - 1) & ~static_cast<uintptr_t>(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  size_t after = (start + bytes + kHugePage) - (aligned + bytes);
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + bytes), after);
#ifdef MADV_HUGEPAGE
  // Only a hint: without huge pages the block works the same.
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
#endif
}

void tableFree(void* block, size_t size) {
#if VELMORA_LEAK_CHECKED
  (void)size;
  std::free(block);
#else
  if (block != nullptr) munmap(block, tableBytes(size));
#endif
}

void* heapChunkAlloc(HeapHandle heap, size_t size) { return takeLarge(heap, size, false); }
void heapChunkFree(HeapHandle heap, void* chunk) { dropLarge(heap, chunk, false); }

}  // namespace velmora
