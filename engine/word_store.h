// WordStore: the base part of the engine. It owns the private heap, the word
// table and the per-slot occurrence lists.
//
// A document touches a small part of the 262144-slot tables, so the store
// remembers which slots it wrote (usedSlots) and which heads it set
// (listedSlots); clearing costs what was touched, not the table size. Every
// write to a slot's text or count or to a head goes through the operations
// below, which keep those lists.
#ifndef VELMORA_ENGINE_WORD_STORE_H_
#define VELMORA_ENGINE_WORD_STORE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/records.h"
#include "engine/segmenter.h"
#include "platform/heap.h"

namespace velmora {

enum AddOutcome { kNewWord, kKnownWord, kGaveUp };

class WordStore {
 public:
  // Creates the heap (capped as given, for tests) and the zero-filled list
  // heads. On failure `heap` or `occurrenceHeads` stays null; see usable().
  explicit WordStore(size_t heapLimitBytes = kHeapNoLimit, size_t heapAllocations = kHeapNoLimit);
  virtual ~WordStore();

  WordStore(const WordStore&) = delete;
  WordStore& operator=(const WordStore&) = delete;

  // Engines live in zero-filled pages from tableAlloc, touched only when a
  // document uses them: the constructors rely on those zeros for the large
  // tables, so an engine must always be made with new. The throwing form
  // throws std::bad_alloc as operator new must; the library uses the other.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, size_t size) noexcept;

  // A new zero-filled occurrence node holding `serial`, or null when the
  // heap is exhausted. Nodes live in a region of the heap until the next
  // releaseOccurrences.
  OccurrenceNode* newOccurrence(int32_t serial) {
    OccurrenceNode* node = static_cast<OccurrenceNode*>(
        heapRegionTake(heap, &occurrenceRegion, sizeof(OccurrenceNode)));
    if (node == nullptr) return nullptr;
    std::memset(node, 0, sizeof(OccurrenceNode));
    node->serial = serial;
    return node;
  }
  // Puts `node` at the head of `slot`'s occurrence list.
  void linkOccurrence(int32_t slot, OccurrenceNode* node) {
    if (occurrenceHeads[slot] == nullptr) listedSlots[listedSlotCount++] = slot;
    node->next = occurrenceHeads[slot];
    occurrenceHeads[slot] = node;
  }

  // Frees every occurrence list (all nodes at once) and sets every head to
  // null.
  void releaseOccurrences();
  // Whether any head is set; the slots whose head is set, each once.
  bool hasOccurrenceLists() const { return listedSlotCount != 0; }
  int32_t listedSlotTotal() const { return listedSlotCount; }
  int32_t listedSlot(int32_t i) const { return listedSlots[i]; }

  // Empties every slot written since the last call (count 0, empty text).
  // The constructor leaves every slot empty.
  void forgetWords();

  // The slot holding `word`, or -1 when the word is not in the table or the
  // probe walk reaches its limit. The first empty slot on the walk ends it.
  int32_t findWord(const char* word) const;

  // Enters `word` with count `weight`, or adds `weight` to its count (32-bit
  // wrap-around). `slot` receives the slot unless the walk gave up.
  AddOutcome addWord(const char* word, int32_t weight, int32_t* slot);
  // The same for the `length` bytes at `word` (no NUL needed) whose walk
  // starts at `firstSlot` (their wordHash), when the caller has both. Most
  // tokens are a known word in its first slot: that case is taken here,
  // every other one by the walk.
  AddOutcome addWordAt(const char* word, int32_t length, int32_t firstSlot, int32_t weight,
                       int32_t* slot) {
    WordEntry& entry = wordTable[firstSlot];
    if (entry.count > 0 && length < kWordTextSize && sameText(entry.text, word, length)) {
      entry.count =
          static_cast<int32_t>(static_cast<uint32_t>(entry.count) + static_cast<uint32_t>(weight));
      *slot = firstSlot;
      return kKnownWord;
    }
    return addWordWalk(word, length, firstSlot, weight, slot);
  }

  // Fields, in this order.
  HeapHandle heap;
  OccurrenceNode** occurrenceHeads;
  WordEntry wordTable[kWordTableSize];

  // Slots that addWord wrote since the last forgetWords, each once.
  int32_t usedSlots[kWordTableSize];
  int32_t usedSlotCount;

  // Where segmentation goes; tests put their own segmenter here.
  Segmenter segmenter;

 private:
  // Whether a slot's `text` holds exactly the `length` bytes at `word`
  // (length < kWordTextSize). Words of 4 to 8 bytes, most of them, are
  // compared as two words of four bytes that may overlap.
  static bool sameText(const char* text, const char* word, int32_t length) {
    if (text[length] != '\0') return false;
    if (length >= 4 && length <= 8) {
      uint32_t a[2], b[2];
      std::memcpy(&a[0], text, 4);
      std::memcpy(&a[1], text + length - 4, 4);
      std::memcpy(&b[0], word, 4);
      std::memcpy(&b[1], word + length - 4, 4);
      return a[0] == b[0] && a[1] == b[1];
    }
    return std::memcmp(text, word, static_cast<size_t>(length)) == 0;
  }
  // addWordAt's probe walk, from `firstSlot`.
  AddOutcome addWordWalk(const char* word, int32_t length, int32_t firstSlot, int32_t weight,
                         int32_t* slot);

  // Each step of a probe walk depends only on the word and the slot before,
  // so a walk that comes back to a slot it has visited repeats itself until
  // the probe limit, with the same outcome. Marking the slots of the current
  // walk lets it stop there: a table with few free slots left costs a few
  // hundred probes per unknown word instead of 262144. The first
  // kUnmarkedMisses slots of a walk go unmarked: a walk that goes round
  // among them is caught on its next round, with the same outcome, and the
  // short walks of ordinary text never touch the marks.
  static const int32_t kUnmarkedMisses = 8;
  uint32_t beginWalk() const;
  mutable uint32_t walkMark[kWordTableSize];
  mutable uint32_t walkNumber;

  // Bit s of usedBits: slot s is on usedSlots. A bitmap, so that the marks
  // of a whole document stay in the processor's cache.
  void noteUsed(int32_t slot);
  uint32_t usedBits[kWordTableSize / 32];

  // Slots whose head is set, each once, and the region of their nodes.
  int32_t listedSlots[kWordTableSize];
  int32_t listedSlotCount;
  HeapRegion occurrenceRegion;
};

}  // namespace velmora

#endif  // VELMORA_ENGINE_WORD_STORE_H_
