// The counting pass: every word token of a document enters the word table
// and gets an occurrence node.
#include <cstring>

#include "engine/prefetch.h"
#include "engine/summary_engine.h"
#include "engine/tokens.h"
#include "engine/word_hash.h"

namespace velmora {

bool SummaryEngine::segmentAndCount(const char* text, int32_t entryCount, int32_t* boundaries,
                                    uint16_t* tagBuffer, int32_t weight, TokenSlots* slots) {
  if (text == nullptr) return false;
  if (slots != nullptr) {
    slots->count = 0;
    slots->firstSerial = occurrenceSerial;
    // Until the tokens are in, the entries stand for nothing.
    slots->overflowed = true;
    slots->slotsMoved = false;
    slots->listsFresh = !hasOccurrenceLists();
  }
  if (!segmentText(segmenter, text, boundaries, entryCount, tagBuffer)) return false;
  if (slots != nullptr) slots->overflowed = false;
  // Tokens that end within the text hold no NUL; only others are cut.
  const size_t textLength = std::strlen(text);
  if (slots != nullptr) slots->textLength = textLength;
  // With room for the slots, a first walk over the tokens puts each word's
  // first probe slot there, so that the second can fetch table entries a
  // few words ahead instead of waiting for each one.
  int32_t hashed = 0;
  if (slots != nullptr) {
    TokenWalk walk(boundaries, entryCount);
    while (hashed < slots->capacity && walk.nextWord()) {
      int32_t n = tokenBytes(text, textLength, walk.start, walk.end);
      slots->entries[hashed++] = wordHashOfLength(text + walk.start, n, kWordTableSize);
    }
  }
  const int32_t kAhead = 8;
  int32_t wordIndex = 0;
  TokenWalk walk(boundaries, entryCount);
  while (walk.nextWord()) {
    // The word ends early at a NUL of the text.
    const char* word = text + walk.start;
    int32_t n = tokenBytes(text, textLength, walk.start, walk.end);
    int32_t firstSlot;
    if (wordIndex < hashed) {
      if (wordIndex + kAhead < hashed) {
        int32_t ahead = slots->entries[wordIndex + kAhead];
        prefetch(&wordTable[ahead]);
        prefetch(&occurrenceHeads[ahead]);
      }
      firstSlot = slots->entries[wordIndex];
    } else {
      firstSlot = wordHashOfLength(word, n, kWordTableSize);
    }
    int32_t slot;
    AddOutcome outcome = addWordAt(word, n, firstSlot, weight, &slot);
    wordIndex++;
    int32_t entry = kNoSlot;
    if (outcome != kGaveUp) {
      occurrenceSerial++;
      int32_t serial = occurrenceSerial;
      OccurrenceNode* node = nullptr;
      // A new word in a slot that still has a list gets no node. An
      // exhausted heap costs the node only: the token stays counted and its
      // serial stays used.
      if (outcome == kKnownWord || occurrenceHeads[slot] == nullptr) {
        node = newOccurrence(serial);
        if (node != nullptr) linkOccurrence(slot, node);
      }
      entry = node != nullptr ? slot : (slot | kNoNode);
      if (wordTable[slot].count <= 0 && slots != nullptr) slots->slotsMoved = true;
    }
    if (slots != nullptr) {
      if (slots->count < slots->capacity) {
        slots->entries[slots->count++] = entry;
      } else {
        slots->overflowed = true;
      }
    }
  }
  return true;
}

}  // namespace velmora
