// Sentence splitting: one walk over the document's tokens cuts it into
// sentence records at the document's full stop, and hands every word token
// to the word step (weighting.cc), which fills the open record.
#include "summary/splitting.h"

#include <cmath>
#include <cstring>

#include "summary/summary_rules.h"
#include "util/prefetch.h"
#include "words/tokens.h"

namespace velmora {

// Word spreads are cached for the length of one pass only (the occurrence
// lists are new in every request). The pass number is odd while a pass runs
// and even otherwise, so the word step called on its own never reads a
// spread cached by an earlier pass.
class Splitting::PassScope {
 public:
  explicit PassScope(Splitting& splitting) : splitting_(splitting) {
    splitting_.advancePass((splitting_.passNumber_ & 1u) != 0 ? 2u : 1u);
  }
  ~PassScope() { splitting_.advancePass(1u); }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  Splitting& splitting_;
};

// When the numbers wrap, every mark is forgotten, so that no old one
// matches a new pass. New marks are the zeros of the engine's pages.
void Splitting::advancePass(uint32_t step) {
  uint32_t before = passNumber_;
  passNumber_ += step;
  if (passNumber_ < before) {
    for (SlotWork& work : slotWork_) work.spreadPass = 0;
  }
}

void Splitting::beginPass(const TokenSlots* slots) {
  advancePass((passNumber_ & 1u) != 0 ? 2u : 1u);
  if (slots != nullptr && !slots->overflowed && slots->listsFresh) sweepSpreads(*slots);
}

void Splitting::endPass() { advancePass(1u); }

Splitting::Splitting(const WordTable& words, Sentences& sentences, TopWords& top)
    : words_(words), sentences_(sentences), top_(top), passNumber_(0) {
  // The per-slot state starts as the zeros of the engine's pages.
  for (int32_t length = 0; length < kWordTextSize; length++)
    logOfLength_[length] = std::log10(static_cast<double>(length));
}

void Splitting::forgetAttachments() {
  const int32_t used = words_.usedSlotTotal();
  for (int32_t i = 0; i < used; i++) slotWork_[words_.usedSlot(i)].attachedRecord = 0;
}

int32_t detectFullStop(const char* text) {
  const char* searchFrom = text;
  for (int32_t style = 0; style < kFullStopCount; style++) {
    const char* first = std::strstr(searchFrom, kFullStops[style].bytes);
    if (first == nullptr) continue;
    // Later styles are searched for only from here on.
    searchFrom = first + 1;
    if (std::strstr(searchFrom, kFullStops[style].bytes) != nullptr) return style;
  }
  return -1;
}

namespace {

// Index of the `length` bytes at `token` among the delimiters, or -1.
int32_t delimiterOf(const char* token, size_t length) {
  for (int32_t i = 0; i < kDelimiterCount; i++) {
    if (length == static_cast<size_t>(kDelimiters[i].length) &&
        std::memcmp(token, kDelimiters[i].bytes, length) == 0)
      return i;
  }
  return -1;
}

// Whether a delimiter starts with the byte `c`: most short tokens are
// single characters that no delimiter starts with, and need not be copied.
bool mayStartDelimiter(char c) {
  for (const Phrase& delimiter : kDelimiters) {
    if (delimiter.bytes[0] == c) return true;
  }
  return false;
}

}  // namespace

int32_t findDelimiter(const char* token) { return delimiterOf(token, std::strlen(token)); }

int32_t Splitting::splitAndWeigh(const char* text, int32_t entryCount, const int32_t* boundaries,
                                 const TokenSlots* slots) {
  int32_t style = detectFullStop(text);
  // Records from an earlier request may have filled the array (no reset in
  // between); then there is no open record to fill.
  if (style < 0 || !sentences_.hasOpen()) return style;
  int32_t expected = kFullStops[style].delimiterIndex;

  PassScope scope(*this);
  // The counting pass's slots stand for lookups only when it recorded every
  // word token and no slot was emptied since; its nodes stand for the lists
  // when there were none before it.
  const bool knownSlots = slots != nullptr && !slots->overflowed && !slots->slotsMoved;
  if (slots != nullptr && !slots->overflowed && slots->listsFresh) sweepSpreads(*slots);

  char token[kMaxWordLength + 1];
  int32_t sentenceStart = 0;
  int32_t wordIndex = 0;  // word tokens so far: the index into slots
  TokenWalk walk(boundaries, entryCount);
  while (walk.next()) {
    int32_t start = walk.start;
    int32_t end = walk.end;
    int32_t length = walk.length();
    if (length > kMaxWordLength) continue;
    if (length >= kMinWordLength && knownSlots && wordIndex < slots->count) {
      // Far enough ahead to hide a miss beyond the caches at this pace.
      const int32_t kAhead = 48;
      if (wordIndex + kAhead < slots->count && slots->entries[wordIndex + kAhead] != kNoSlot) {
        int32_t ahead = slots->entries[wordIndex + kAhead] & kSlotMask;
        util::prefetch(&slotWork_[ahead]);
        util::prefetch(&words_.entry(ahead).count);
      }
      int32_t entry = slots->entries[wordIndex++];
      // A token that ends within the text is its word, NUL-free.
      int32_t wordLength = static_cast<size_t>(end) <= slots->textLength ? length : -1;
      weighSlot(entry == kNoSlot ? -1 : (entry & kSlotMask), wordLength);
      continue;
    }
    if (length < kMinWordLength && !mayStartDelimiter(text[start])) continue;
    int32_t n = copyToken(text, start, length, token);
    if (length >= kMinWordLength) {
      weighWord(token);
      continue;
    }
    int32_t delimiter = delimiterOf(token, static_cast<size_t>(n));
    if (delimiter < 0) continue;

    int32_t sentenceEnd = end;
    char next0 = text[end];
    char next1 = next0 == '\0' ? '\0' : text[end + 1];
    for (const char* extension : kEndExtensions) {
      if (next0 == extension[0] && next1 == extension[1]) {
        sentenceEnd = end + 2;
        break;
      }
    }
    int32_t fragmentLength = sentenceEnd - sentenceStart;
    if (fragmentLength >= kMinSentenceLength && fragmentLength <= kMaxSentenceLength &&
        delimiter == expected) {
      if (sentences_.close(sentenceStart, sentenceEnd)) return style;
    }
    // Kept for compatibility: in the "。" style a "." (a decimal point, an
    // abbreviation) does not move the start, and the fragment goes on.
    // A fragment that made no record is dropped as text, but its words stay
    // on the open record: they count toward the next sentence made.
    if (!(delimiter == kAsciiFullStopIndex && expected == kIdeographicFullStopIndex))
      sentenceStart = sentenceEnd;
  }
  return style;
}

}  // namespace velmora
