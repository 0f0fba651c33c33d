// WordTable: the words of one document, their counts and their
// occurrences. It holds the word table (kWordTableSize slots, probed by the
// word hash), each slot's occurrence list, the next occurrence serial and
// the count of new structured-data words; the counting pass and the
// structured-data intake fill it.
//
// A document touches a small part of the 262144-slot tables, so the table
// remembers which slots it wrote (the used slots) and which heads it set
// (the listed slots); clearing costs what was touched, not the table size.
// Every write to a slot's text or count or to a head goes through the
// operations below, which keep those lists.
//
// Its large arrays are never written at construction: they start as the
// zeros of the pages it lives in, so a WordTable lives only in zero-filled
// memory (as a part of the engine, which is made so).
#ifndef VELMORA_WORDS_WORD_TABLE_H_
#define VELMORA_WORDS_WORD_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/heap.h"
#include "words/segmenter_seam.h"
#include "words/word_rules.h"

namespace velmora {

const int32_t kWordTableSize = 262144;  // word slots and occurrence heads

// One slot of the word table. A slot whose count is 0 or less is free.
// The count comes first: a lookup reads it and then the text, and a short
// word then mostly lies on the count's cache line.
struct WordEntry {
  int32_t count;
  char text[kWordTextSize];
};

// One counted occurrence of a word; lists run newest first.
struct OccurrenceNode {
  int32_t serial;
  OccurrenceNode* next;
};

enum AddOutcome { kNewWord, kKnownWord, kGaveUp };

// What the counting pass of one request learned about its word tokens, in
// text order: each token's slot, so that the weighing pass need not look
// every word up again, and whether it got an occurrence node, so that every
// word's spread can be computed in two sequential sweeps instead of walking
// each list.
struct TokenSlots {
  int32_t* entries;  // a slot, kNoSlot, or a slot | kNoNode
  int32_t capacity;
  int32_t count;
  int32_t firstSerial;  // the occurrence serial before the pass
  size_t textLength;    // bytes before the text's NUL: tokens ending there hold none
  bool overflowed;      // not every word token is here (too many, or no segmentation)
  bool slotsMoved;      // a count fell to 0 or below: lookups may differ now
  bool listsFresh;      // no occurrence list existed before the pass
};
const int32_t kNoSlot = -1;             // the token's walk gave up
const int32_t kNoNode = 1 << 30;        // counted, but no node was made
const int32_t kSlotMask = kNoNode - 1;  // the slot without the flag

class WordTable {
 public:
  // Takes the zero-filled occurrence heads from `heap`, which must outlive
  // the table; without them (or without a heap) usable() is false and the
  // table must not be used.
  explicit WordTable(HeapHandle heap);
  ~WordTable();
  WordTable(const WordTable&) = delete;
  WordTable& operator=(const WordTable&) = delete;

  bool usable() const { return occurrenceHeads_ != nullptr; }

  // The document state of a new table: no occurrence list, every slot
  // written since the last reset empty, the serial and the count of new
  // structured-data words 0.
  void reset();

  // --- the counting pass ---

  // Segments `text` with `segmenter` and counts every word token (3 to 63
  // bytes) with `weight`, giving each counted token the next occurrence
  // serial and a node in its word's occurrence list. False when text is
  // null or the segmentation fails; then nothing is counted. `slots`, when
  // given, gets every word token's slot (its `entries` and `capacity` set
  // by the caller).
  bool segmentAndCount(const Segmenter& segmenter, const char* text, int32_t entryCount,
                       int32_t* boundaries, uint16_t* tagBuffer, int32_t weight,
                       TokenSlots* slots = nullptr);
  // The serial of the last counted token; 0 after a reset.
  int32_t occurrenceSerial() const { return occurrenceSerial_; }
  // Counting goes on after `serial`, as after that many tokens counted
  // without a reset (how long runs are tested).
  void setOccurrenceSerial(int32_t serial) { occurrenceSerial_ = serial; }

  // --- structured data ---

  // Enters the words of a structured-data text, cut by `segmenter`, with
  // `weight`, up to the limit of 251 new words since the last reset.
  void addStructuredWords(const Segmenter& segmenter, const char* text, int32_t weight);
  // New structured-data words since the last reset (it stops at INT32_MAX).
  int32_t structuredWordCount() const { return structWordCount_; }

  // --- words ---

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
    WordEntry& entry = entries_[firstSlot];
    if (entry.count > 0 && length < kWordTextSize && sameText(entry.text, word, length)) {
      entry.count =
          static_cast<int32_t>(static_cast<uint32_t>(entry.count) + static_cast<uint32_t>(weight));
      *slot = firstSlot;
      return kKnownWord;
    }
    return addWordWalk(word, length, firstSlot, weight, slot);
  }

  // Slot `slot` (0 to kWordTableSize - 1): its count and text.
  const WordEntry& entry(int32_t slot) const { return entries_[slot]; }

  // Empties every slot written since the last call (count 0, empty text).
  void forgetWords();
  // The slots written since the last forgetWords, each once.
  int32_t usedSlotTotal() const { return usedSlotCount_; }
  int32_t usedSlot(int32_t i) const { return usedSlots_[i]; }

  // --- occurrence lists ---

  // A new zero-filled occurrence node holding `serial`, or null when the
  // heap is exhausted. Nodes live in a region of the heap until the next
  // releaseOccurrences.
  OccurrenceNode* newOccurrence(int32_t serial) {
    OccurrenceNode* node = static_cast<OccurrenceNode*>(
        heapRegionTake(heap_, &occurrenceRegion_, sizeof(OccurrenceNode)));
    if (node == nullptr) return nullptr;
    std::memset(node, 0, sizeof(OccurrenceNode));
    node->serial = serial;
    return node;
  }
  // Puts `node` at the head of `slot`'s occurrence list.
  void linkOccurrence(int32_t slot, OccurrenceNode* node) {
    if (occurrenceHeads_[slot] == nullptr) listedSlots_[listedSlotCount_++] = slot;
    node->next = occurrenceHeads_[slot];
    occurrenceHeads_[slot] = node;
  }
  // The newest occurrence of the word in `slot`; null when it has none.
  const OccurrenceNode* occurrences(int32_t slot) const { return occurrenceHeads_[slot]; }

  // Frees every occurrence list (all nodes at once) and sets every head to
  // null.
  void releaseOccurrences();
  // Whether any head is set; the slots whose head is set, each once.
  bool hasOccurrenceLists() const { return listedSlotCount_ != 0; }
  int32_t listedSlotTotal() const { return listedSlotCount_; }
  int32_t listedSlot(int32_t i) const { return listedSlots_[i]; }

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
  // Counts one word token of the counting pass: its entry for the token
  // slots (kNoSlot when the walk gave up, kNoNode added when it got no
  // node).
  int32_t countToken(const char* word, int32_t length, int32_t firstSlot, int32_t weight,
                     TokenSlots* slots);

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
  // Bit s of usedBits_: slot s is on usedSlots_. A bitmap, so that the
  // marks of a whole document stay in the processor's cache.
  void noteUsed(int32_t slot);

  // Fields, in this order.
  HeapHandle heap_;
  OccurrenceNode** occurrenceHeads_;
  int32_t occurrenceSerial_;
  int32_t structWordCount_;
  WordEntry entries_[kWordTableSize];
  int32_t usedSlots_[kWordTableSize];
  int32_t usedSlotCount_;
  mutable uint32_t walkMark_[kWordTableSize];
  mutable uint32_t walkNumber_;
  uint32_t usedBits_[kWordTableSize / 32];
  // Slots whose head is set, each once, and the region of their nodes.
  int32_t listedSlots_[kWordTableSize];
  int32_t listedSlotCount_;
  HeapRegion occurrenceRegion_;
};

}  // namespace velmora

#endif  // VELMORA_WORDS_WORD_TABLE_H_
