#include "engine/summary_engine.h"

#include <cmath>
#include <cstring>

namespace velmora {

SummaryEngine::SummaryEngine(size_t heapLimitBytes, size_t heapAllocations)
    : WordStore(heapLimitBytes, heapAllocations), passNumber(0) {
  // The per-slot tables start as the zeros of the engine's pages (see
  // WordStore::operator new).
  for (int32_t length = 0; length < kWordTextSize; length++)
    logOfLength[length] = std::log10(static_cast<double>(length));
  if (heap == nullptr || occurrenceHeads == nullptr) return;
  if (!sentences.allocate(heap)) return;
  // Start from the empty document state, so that a host that forgets the
  // first Velmora_Begin still works on cleared tables. The tables are clear
  // already; this sets the counters and lists.
  reset();
}

SummaryEngine::~SummaryEngine() {
  // The word lists' region goes with the heap.
  sentences.free();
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
  sentences.release();
  // The lists are gone, so no word is attached to any record any more. Only
  // slots in the table carry a mark.
  for (int32_t i = 0; i < usedSlotCount; i++) slotWork[usedSlots[i]].attachedRecord = 0;
}

}  // namespace velmora
