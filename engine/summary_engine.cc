#include "engine/summary_engine.h"

#include <cstring>

namespace velmora {

namespace {

void freeWordList(HeapHandle heap, SentenceWord* word) {
  while (word != nullptr) {
    SentenceWord* next = word->next;
    heapFree(heap, word);
    word = next;
  }
}

}  // namespace

SummaryEngine::SummaryEngine(size_t heapLimitBytes, size_t heapAllocations)
    : WordStore(heapLimitBytes, heapAllocations), sentences(nullptr), passNumber(0) {
  if (heap == nullptr || occurrenceHeads == nullptr) return;
  sentences =
      static_cast<SentenceRecord*>(heapAlloc(heap, sizeof(SentenceRecord) * kMaxSentences, true));
  if (sentences == nullptr) return;
  // Start from the empty document state, so that a host that forgets the
  // first Velmora_Begin still works on cleared tables.
  reset();
  std::memset(&swapScratch, 0, sizeof(swapScratch));
  std::memset(spreadPass, 0, sizeof(spreadPass));
  std::memset(spreadCache, 0, sizeof(spreadCache));
}

SummaryEngine::~SummaryEngine() {
  if (sentences != nullptr) {
    for (int32_t i = 0; i < kMaxSentences; i++) freeWordList(heap, sentences[i].words);
    heapFree(heap, sentences);
    sentences = nullptr;
  }
}

void SummaryEngine::reset() {
  for (int32_t slot = 0; slot < kWordTableSize; slot++) {
    wordTable[slot].count = 0;
    wordTable[slot].text[0] = '\0';
  }
  structWordCount = 0;
  occurrenceSerial = 0;
  // No node is freed here: every summary request releases its lists.
  for (int32_t slot = 0; slot < kWordTableSize; slot++) occurrenceHeads[slot] = nullptr;
  for (int32_t i = 0; i < kTopTenSize; i++) {
    countTop.positions[i].slot = 0;
    countTop.positions[i].value = 0.0;
    spreadTop.positions[i].slot = 0;
    spreadTop.positions[i].value = 0.0;
  }
  releaseSentences();
  std::memset(selected, 0, sizeof(selected));
}

void SummaryEngine::releaseSentences() {
  for (int32_t i = 0; i < kMaxSentences; i++) freeWordList(heap, sentences[i].words);
  std::memset(sentences, 0, sizeof(SentenceRecord) * kMaxSentences);
  sentenceCount = 0;
  // The lists are gone, so no word is attached to any record any more.
  std::memset(attachedRecord, 0, sizeof(attachedRecord));
}

SentenceWord* SummaryEngine::newSentenceWord() {
  SentenceWord* word = static_cast<SentenceWord*>(heapAlloc(heap, sizeof(SentenceWord), true));
  if (word == nullptr) return nullptr;
  word->slot = 0;
  word->weight = 0.0;
  word->next = nullptr;
  return word;
}

}  // namespace velmora
