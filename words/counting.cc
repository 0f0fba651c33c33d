// The counting pass: every word token of a document enters the word table
// and gets an occurrence node.
#include <cstring>

#include "engine/prefetch.h"
#include "engine/summary_engine.h"
#include "engine/word_hash.h"

namespace velmora {

namespace {

// Bytes of a token up to the first NUL among its `length` bytes.
int32_t copiedLength(const char* token, int32_t length) {
  const void* nul = std::memchr(token, '\0', static_cast<size_t>(length));
  return nul == nullptr ? length : static_cast<int32_t>(static_cast<const char*>(nul) - token);
}

}  // namespace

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
    for (int32_t i = 0; i < entryCount && hashed < slots->capacity; i++) {
      int32_t end = boundaries[i];
      if (end == 0) break;
      int32_t start = boundaryAt(boundaries, i - 1);
      if (end < 0 || start < 0 || start > end) continue;
      int32_t length = end - start;
      if (length < kMinWordLength || length > kMaxWordLength) continue;
      int32_t n =
          static_cast<size_t>(end) <= textLength ? length : copiedLength(text + start, length);
      slots->entries[hashed++] = wordHashOfLength(text + start, n, kWordTableSize);
    }
  }
  const int32_t kAhead = 8;
  int32_t wordIndex = 0;
  for (int32_t i = 0; i < entryCount; i++) {
    int32_t end = boundaries[i];
    if (end == 0) break;
    int32_t start = boundaryAt(boundaries, i - 1);
    if (end < 0 || start < 0 || start > end) continue;
    int32_t length = end - start;
    if (length < kMinWordLength || length > kMaxWordLength) continue;
    // The word ends early at a NUL of the text.
    const char* word = text + start;
    int32_t n = static_cast<size_t>(end) <= textLength ? length : copiedLength(word, length);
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
