/*
 * Weighs one boundary walk's word tokens into a record per reader span, between the splitting
 * pass's beginPass and endPass. A span's record closes once a token starts at or past its end, so
 * each token goes to the span it starts in. The walk stops when close reports no room, and spans
 * after the last token close at the end.
 */
#include "summary/reader_weighing.h"

#include "words/tokens.h"

namespace velmora {

int32_t weighReaderSpans(Splitting& splitting, Sentences& sentences, const WordTable& words,
                         const char* text, int32_t entryCount, const int32_t* boundaries,
                         const TokenSlots* slots, const ReaderSpan* spans, int32_t spanCount) {
  // Without an open record or any span, no pass begins and 0 spans are recorded.
  if (!sentences.hasOpen() || spanCount <= 0) return 0;
  splitting.beginPass(slots);
  // The counting pass's slots stand for lookups when it recorded every word
  // token and no slot was emptied since (as in splitAndWeigh).
  const bool knownSlots = slots != nullptr && !slots->overflowed && !slots->slotsMoved;
  char token[kMaxWordLength + 1];
  int32_t closed = 0;
  bool full = false;
  int32_t wordIndex = 0;
  TokenWalk walk(boundaries, entryCount);
  while (!full && walk.next()) {
    const int32_t length = walk.length();
    if (!TokenWalk::isWordLength(length)) continue;
    int32_t slot = -1;
    int32_t wordLength = -1;
    // wordIndex counts word-length tokens only, so the k-th slot entry belongs to the k-th word
    // token of the walk.
    if (knownSlots && wordIndex < slots->count) {
      const int32_t entry = slots->entries[wordIndex++];
      slot = entry == kNoSlot ? -1 : (entry & kSlotMask);
      // The token's length is passed only when it ends within the text the counting pass saw;
      // otherwise weighSlot gets -1.
      if (static_cast<size_t>(walk.end) <= slots->textLength) wordLength = length;
    } else {
      copyToken(text, walk.start, length, token);
      slot = words.findWord(token);
    }
    // Spans the token lies past are done.
    while (closed < spanCount && walk.start >= spans[closed].end && !full) {
      full = sentences.close(spans[closed].start, spans[closed].end);
      closed++;
    }
    // A token in a gap before the current span, or past the last span, or after the records
    // filled, is not weighed.
    if (full || closed >= spanCount || walk.start < spans[closed].start) continue;
    splitting.weighSlot(slot, wordLength);
  }
  while (!full && closed < spanCount) {
    full = sentences.close(spans[closed].start, spans[closed].end);
    closed++;
  }
  splitting.endPass();
  return closed;
}

}  // namespace velmora
