// The caps and counts of one private heap, the same on every system. Each
// system's heap keeps one; regions (heap.h) count their blocks in it inline.
#ifndef VELMORA_PLATFORM_HEAP_ACCOUNT_H_
#define VELMORA_PLATFORM_HEAP_ACCOUNT_H_

#include <cstddef>

namespace velmora {

struct HeapAccount {
  size_t bytesInUse;
  size_t heldBytes;  // memory taken from the system for the heap's blocks
  size_t peakBytes;
  size_t limitBytes;
  size_t allocationsLeft;
};

// No cap: the default.
const size_t kHeapNoLimit = static_cast<size_t>(-1);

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

}  // namespace velmora

#endif  // VELMORA_PLATFORM_HEAP_ACCOUNT_H_
