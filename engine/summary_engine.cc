#include "engine/summary_engine.h"

#include <cmath>
#include <cstring>

namespace velmora {

SummaryEngine::SummaryEngine(size_t heapLimitBytes, size_t heapAllocations)
    : WordStore(heapLimitBytes, heapAllocations),
      sentences(nullptr),
      sentenceCount(0),
      passNumber(0) {
  // The per-slot tables start as the zeros of the engine's pages (see
  // WordStore::operator new).
  heapRegionInit(&sentenceWordRegion);
  for (int32_t length = 0; length < kWordTextSize; length++)
    logOfLength[length] = std::log10(static_cast<double>(length));
  if (heap == nullptr || occurrenceHeads == nullptr) return;
  sentences =
      static_cast<SentenceRecord*>(heapAlloc(heap, sizeof(SentenceRecord) * kMaxSentences, true));
  if (sentences == nullptr) return;
  // Start from the empty document state, so that a host that forgets the
  // first Velmora_Begin still works on cleared tables. The tables are clear
  // already; this sets the counters and lists.
  reset();
}

SummaryEngine::~SummaryEngine() {
  // The word lists' region goes with the heap.
  if (sentences != nullptr) {
    heapFree(heap, sentences);
    sentences = nullptr;
  }
}

// Clears what the documents since the last reset wrote, which leaves the
// same state as clearing every slot and record.
void SummaryEngine::reset() {
  releaseSentences();
  releaseOccurrences();
  forgetWords();
  structWordCount = 0;
  occurrenceSerial = 0;
  topWords.clear();
  selection.clear();
  beginReport();
}

void SummaryEngine::releaseSentences() {
  // Only the records made and the open one after them are ever written.
  int32_t written = sentenceCount < kMaxSentences ? sentenceCount + 1 : kMaxSentences;
  if (sentenceCount < 0) written = kMaxSentences;
  std::memset(sentences, 0, sizeof(SentenceRecord) * static_cast<size_t>(written));
  sentenceCount = 0;
  heapRegionRelease(heap, &sentenceWordRegion);
  // The lists are gone, so no word is attached to any record any more. Only
  // slots in the table carry a mark.
  for (int32_t i = 0; i < usedSlotCount; i++) slotWork[usedSlots[i]].attachedRecord = 0;
}

SentenceWord* SummaryEngine::newSentenceWord() {
  SentenceWord* word =
      static_cast<SentenceWord*>(heapRegionAlloc(heap, &sentenceWordRegion, sizeof(SentenceWord)));
  if (word == nullptr) return nullptr;
  std::memset(word, 0, sizeof(SentenceWord));
  word->slot = 0;
  word->weight = 0.0;
  word->next = nullptr;
  return word;
}

}  // namespace velmora
