// The word table: open addressing over 262144 slots along each word's probe
// walk, and the counting pass that fills it from a document.
#include <cstring>

#include "engine/prefetch.h"
#include "engine/summary_engine.h"
#include "words/word_hash.h"

namespace velmora {

namespace {

// Bytes of a token up to the first NUL among its `length` bytes.
int32_t copiedLength(const char* token, int32_t length) {
  const void* nul = std::memchr(token, '\0', static_cast<size_t>(length));
  return nul == nullptr ? length : static_cast<int32_t>(static_cast<const char*>(nul) - token);
}

}  // namespace

int32_t WordStore::findWord(const char* word) const {
  int32_t slot = wordHash(word, kWordTableSize);
  int32_t misses = 0;
  uint32_t walk = 0;
  for (;;) {
    // Back on a slot of this walk: it would only go round until the limit.
    // Short walks, nearly all of them, are not marked (see kUnmarkedMisses).
    if (misses >= kUnmarkedMisses) {
      if (walk == 0) walk = beginWalk();
      if (walkMark[slot] == walk) return -1;
      walkMark[slot] = walk;
    }
    const WordEntry& entry = wordTable[slot];
    if (entry.count <= 0) return -1;
    if (std::strcmp(entry.text, word) == 0) return slot;
    misses++;
    if (misses == kWordTableSize) return -1;
    slot = wordRehash(word, slot, kWordTableSize);
  }
}

AddOutcome WordStore::addWord(const char* word, int32_t weight, int32_t* slotOut) {
  int32_t length = static_cast<int32_t>(std::strlen(word));
  return addWordAt(word, length, wordHashOfLength(word, length, kWordTableSize), weight, slotOut);
}

AddOutcome WordStore::addWordAt(const char* word, int32_t length, int32_t firstSlot, int32_t weight,
                                int32_t* slotOut) {
  // A slot's text holds at most 67 bytes: a longer word (never from the
  // engine's own passes) is never found equal and is entered cut short.
  const bool fits = length < kWordTextSize;
  const size_t bytes = static_cast<size_t>(fits ? length : kWordTextSize - 1);
  int32_t slot = firstSlot;
  int32_t misses = 0;
  uint32_t walk = 0;
  for (;;) {
    if (misses >= kUnmarkedMisses) {
      if (walk == 0) walk = beginWalk();
      if (walkMark[slot] == walk) return kGaveUp;
      walkMark[slot] = walk;
    }
    WordEntry& entry = wordTable[slot];
    if (entry.count <= 0) {
      std::memcpy(entry.text, word, bytes);
      entry.text[bytes] = '\0';
      entry.count = weight;
      noteUsed(slot);
      *slotOut = slot;
      return kNewWord;
    }
    if (fits && std::memcmp(entry.text, word, bytes) == 0 && entry.text[bytes] == '\0') {
      entry.count =
          static_cast<int32_t>(static_cast<uint32_t>(entry.count) + static_cast<uint32_t>(weight));
      *slotOut = slot;
      return kKnownWord;
    }
    if (misses == kWordTableSize) return kGaveUp;
    misses++;
    slot = wordRehashOfLength(word, length, slot, kWordTableSize);
  }
}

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
