// The counting pass: every word token of a document enters the word table
// and gets an occurrence node.
#include <cstring>

#include "util/prefetch.h"
#include "words/tokens.h"
#include "words/word_hash.h"
#include "words/word_table.h"

namespace velmora {

namespace {

// How many words ahead of its lookup a word is hashed and its slot fetched
// (far enough to hide a miss beyond the caches), and the ring that holds
// those words and first slots (a power of two above it).
const int32_t kAhead = 32;
const int32_t kRing = 64;

// The bytes of the word token at `index` of the boundary list.
struct WordAt {
  const char* word;
  int32_t length;
};

inline WordAt wordAt(const char* text, size_t textLength, const int32_t* boundaries,
                     int32_t index) {
  int32_t start = boundaryAt(boundaries, index - 1);
  return WordAt{text + start, tokenBytes(text, textLength, start, boundaries[index])};
}

}  // namespace

int32_t WordTable::countToken(const char* word, int32_t length, int32_t firstSlot, int32_t weight,
                              TokenSlots* slots) {
  int32_t slot;
  AddOutcome outcome = addWordAt(word, length, firstSlot, weight, &slot);
  if (outcome == kGaveUp) return kNoSlot;
  occurrenceSerial_++;
  // A new word in a slot that still has a list gets no node. An exhausted
  // heap costs the node only: the token stays counted and its serial stays
  // used.
  OccurrenceNode* node = nullptr;
  if (outcome == kKnownWord || occurrenceHeads_[slot] == nullptr) {
    node = newOccurrence(occurrenceSerial_);
    if (node != nullptr) linkOccurrence(slot, node);
  }
  if (entries_[slot].count <= 0 && slots != nullptr) slots->slotsMoved = true;
  return node != nullptr ? slot : (slot | kNoNode);
}

bool WordTable::segmentAndCount(const Segmenter& segmenter, const char* text, int32_t entryCount,
                                int32_t* boundaries, uint16_t* tagBuffer, int32_t weight,
                                TokenSlots* slots) {
  if (text == nullptr) return false;
  if (slots != nullptr) {
    slots->count = 0;
    slots->firstSerial = occurrenceSerial_;
    // Until the tokens are in, the entries stand for nothing.
    slots->overflowed = true;
    slots->slotsMoved = false;
    slots->listsFresh = !hasOccurrenceLists();
  }
  if (!segmentText(segmenter, text, boundaries, entryCount, tagBuffer)) return false;
  // Tokens that end within the text hold no NUL; only others are cut.
  const size_t textLength = std::strlen(text);
  TokenWalk walk(boundaries, entryCount);
  if (slots == nullptr) {
    while (walk.nextWord()) {
      WordAt w = wordAt(text, textLength, boundaries, walk.index());
      countToken(w.word, w.length, wordHashOfLength(w.word, w.length, kWordTableSize), weight,
                 nullptr);
    }
    return true;
  }
  slots->overflowed = false;
  slots->textLength = textLength;

  // The one walk over the tokens puts each word token's place in the
  // boundary list into the entries, as many as there is room for. Counting
  // then reads them in order, hashing each word a few words ahead of its
  // lookup and fetching its slot meanwhile; each word's entry is replaced
  // by its slot's once it is counted.
  int32_t* entries = slots->entries;
  int32_t words = 0;
  while (words < slots->capacity && walk.nextWord()) entries[words++] = walk.index();
  struct Ahead {
    WordAt word;
    int32_t firstSlot;
  } ring[kRing];
  auto hashAhead = [&](int32_t k) {
    Ahead& ahead = ring[k & (kRing - 1)];
    ahead.word = wordAt(text, textLength, boundaries, entries[k]);
    ahead.firstSlot = wordHashOfLength(ahead.word.word, ahead.word.length, kWordTableSize);
    util::prefetch(&entries_[ahead.firstSlot]);
    util::prefetch(&occurrenceHeads_[ahead.firstSlot]);
  };
  for (int32_t k = 0; k < words && k < kAhead; k++) hashAhead(k);
  for (int32_t k = 0; k < words; k++) {
    if (k + kAhead < words) hashAhead(k + kAhead);
    const Ahead& here = ring[k & (kRing - 1)];
    entries[k] = countToken(here.word.word, here.word.length, here.firstSlot, weight, slots);
  }
  slots->count = words;
  // Words past the entries' room are counted all the same.
  while (walk.nextWord()) {
    WordAt w = wordAt(text, textLength, boundaries, walk.index());
    countToken(w.word, w.length, wordHashOfLength(w.word, w.length, kWordTableSize), weight, slots);
    slots->overflowed = true;
  }
  return true;
}

}  // namespace velmora
