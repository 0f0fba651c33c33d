#include "engine/summary_engine.h"

namespace velmora {

SummaryEngine::SummaryEngine(size_t heapLimitBytes, size_t heapAllocations)
    : heap(heapLimitBytes, heapAllocations),
      segmenter{nullptr, nullptr},
      wordTable(heap),
      splitting(wordTable, sentences, topWords) {
  // The parts' large tables start as the zeros of the engine's pages (see
  // operator new).
  if (heap == nullptr || !wordTable.usable()) return;
  if (!sentences.allocate(heap)) return;
  // Start from the empty document state, so that a host that forgets the
  // first Velmora_Begin still works on cleared tables. The tables are clear
  // already; this sets the counters and lists.
  reset();
}

SummaryEngine::~SummaryEngine() {
  // The heap is built first and destroyed last: the parts give their
  // blocks back before it goes, and what is left in it (the word lists'
  // region, the line breaks' array) goes with it.
  sentences.free();
}

void* SummaryEngine::operator new(size_t size) {
  void* block = tableAlloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* SummaryEngine::operator new(size_t size, const std::nothrow_t&) noexcept {
  return tableAlloc(size);
}

void SummaryEngine::operator delete(void* block, size_t size) noexcept { tableFree(block, size); }

// Clears what the documents since the last reset wrote, which leaves the
// same state as clearing every slot and record.
void SummaryEngine::reset() {
  releaseSentences();
  wordTable.reset();
  topWords.clear();
  selection.clear();
  beginReport();
}

void SummaryEngine::releaseSentences() {
  sentences.release();
  splitting.forgetAttachments();
}

}  // namespace velmora
