// A private heap for the engine: one per engine, used by one thread at a time.
//
// Contract (the same on every platform):
//  - heapCreate gives a growable heap with no internal locking, or null.
//  - heapAlloc gives a block of at least `size` bytes, aligned for any
//    scalar type and zero-filled when `zeroFill` is set, or null when the
//    heap cannot supply one. It never throws.
//  - heapFree returns one block obtained from the same heap; null is ignored.
//  - heapDestroy releases the heap and every block still in it.
//
// On Windows this is HeapCreate/HeapAlloc/HeapFree/HeapDestroy with
// HEAP_NO_SERIALIZE. Elsewhere it is a size-class allocator carved from large
// chunks, built for millions of small nodes freed one by one.
//
// For tests, a heap can be capped: at most `limitBytes` bytes of live blocks,
// and/or at most `allocationsLeft` further successful allocations. A cap makes
// heapAlloc report null exactly as a real exhaustion would.
#ifndef VELMORA_PLATFORM_HEAP_H_
#define VELMORA_PLATFORM_HEAP_H_

#include <cstddef>

#include "platform/heap_account.h"

namespace velmora {

struct PrivateHeap;
typedef PrivateHeap* HeapHandle;

// Initial reservation of a new heap; the heap grows beyond it as needed.
const size_t kHeapInitialSize = 4u * 1024u * 1024u;

HeapHandle heapCreate();
void* heapAlloc(HeapHandle heap, size_t size, bool zeroFill);
void heapFree(HeapHandle heap, void* block);
void heapDestroy(HeapHandle heap);

// A private heap owned by one object: created with it (capped as given,
// for tests) and destroyed with it and every block still in it. It stands
// for its handle wherever one is taken; null when the heap could not be
// had.
class OwnedHeap {
 public:
  OwnedHeap(size_t limitBytes, size_t allocationsLeft);
  ~OwnedHeap() { heapDestroy(handle_); }
  OwnedHeap(const OwnedHeap&) = delete;
  OwnedHeap& operator=(const OwnedHeap&) = delete;

  operator HeapHandle() const { return handle_; }

 private:
  HeapHandle handle_;
};

// Caps the heap for tests. `limitBytes` bounds the bytes of live blocks;
// `allocationsLeft` bounds how many more allocations succeed. Pass
// kHeapNoLimit for either to lift that cap.
void heapSetLimits(HeapHandle heap, size_t limitBytes, size_t allocationsLeft);

// Bytes of live blocks, as the cap counts them (for tests and benchmarks).
size_t heapBytesInUse(HeapHandle heap);
// Largest value heapBytesInUse has had since the heap was created.
size_t heapPeakBytes(HeapHandle heap);
// Bytes the heap holds from the system: live blocks, region chunks and, on
// POSIX, the chunks its small blocks are carved from (free or not).
size_t heapHeldBytes(HeapHandle heap);

inline OwnedHeap::OwnedHeap(size_t limitBytes, size_t allocationsLeft) : handle_(heapCreate()) {
  if (handle_ != nullptr) heapSetLimits(handle_, limitBytes, allocationsLeft);
}

// Zero-filled memory for one large, long-lived object (the engine with its
// embedded tables), straight from the system: its pages are touched only
// when used, so a new engine costs only the pages its documents need, and a
// worker process forked after Initialize copies none of them. On POSIX the
// block is aligned for huge pages and asks for them. Null when the system
// has no memory; tableFree takes the size given to tableAlloc.
void* tableAlloc(size_t size);
void tableFree(void* block, size_t size);

// A region: small blocks taken one at a time and given back all at once,
// for the many nodes that live exactly as long as one document or request.
//  - heapRegionAlloc gives `size` bytes aligned for pointers and doubles,
//    not zero-filled, or null. Each block counts against the heap's caps and
//    in heapBytesInUse as one allocation of its size rounded up to 8.
//  - heapRegionRelease gives back every block of the region at once. The
//    region keeps up to kHeapRegionKeepBytes of its chunks for the next
//    blocks and returns the rest, so one huge document does not leave the
//    heap at its peak.
//  - heapRegionTake is heapRegionAlloc for a size that is a multiple of 8,
//    inline where a block is taken once per word: it does the same, and
//    calls heapRegionAlloc when the current chunk is full.
//  - heapDestroy releases the chunks of every region of the heap; a region
//    must not be used after that.
struct HeapRegionChunk;
struct HeapRegion {
  HeapRegionChunk* first;    // chunks in the order they were taken
  HeapRegionChunk* current;  // the chunk blocks are carved from
  char* bump;                // next free byte of `current`
  char* end;                 // end of `current`
  size_t blockBytes;         // bytes of live blocks, as the caps count them
  size_t chunkBytes;         // bytes of all chunks the region holds
  HeapAccount* account;      // the heap's, once a chunk was taken; else null
};

const size_t kHeapRegionKeepBytes = 16u * 1024u * 1024u;

void heapRegionInit(HeapRegion* region);
void* heapRegionAlloc(HeapHandle heap, HeapRegion* region, size_t size);
void heapRegionRelease(HeapHandle heap, HeapRegion* region);

inline void* heapRegionTake(HeapHandle heap, HeapRegion* region, size_t size) {
  HeapAccount* account = region->account;
  if (heap == nullptr || account == nullptr || size == 0 || size % 8 != 0 ||
      static_cast<size_t>(region->end - region->bump) < size ||
      !heapAccountAllows(*account, size)) {
    return heapRegionAlloc(heap, region, size);
  }
  char* block = region->bump;
  region->bump += size;
  region->blockBytes += size;
  heapAccountAdd(account, size);
  return block;
}

}  // namespace velmora

#endif  // VELMORA_PLATFORM_HEAP_H_
