/*
 * Keeps the record array of one document: close() turns the open record into the next closed one
 * in place, and release() undoes everything the array and the word region gathered since the last
 * release.
 */
#include "summary/sentences.h"

#include <cstring>

namespace velmora {

Sentences::Sentences() : records_(nullptr), count_(0), heap_(nullptr) {
  heapRegionInit(&wordRegion_);
}

bool Sentences::allocate(HeapHandle heap) {
  heap_ = heap;
  records_ =
      static_cast<SentenceRecord*>(heapAlloc(heap, sizeof(SentenceRecord) * kMaxSentences, true));
  return records_ != nullptr;
}

void Sentences::free() {
  if (records_ == nullptr) return;
  heapFree(heap_, records_);
  records_ = nullptr;
}

bool Sentences::close(int32_t start, int32_t end) {
  // Only start, end, ordinal and score are written here: the words and tokenCount that the open
  // record gathered stay.
  SentenceRecord& record = records_[count_];
  record.start = start;
  record.end = end;
  record.ordinal = count_;
  record.score = 0.0;
  count_++;
  return count_ == kMaxSentences;
}

void Sentences::release() {
  // Only the closed records and the open one after them are ever written.
  int32_t written = count_ < kMaxSentences ? count_ + 1 : kMaxSentences;
  std::memset(records_, 0, sizeof(SentenceRecord) * static_cast<size_t>(written));
  count_ = 0;
  heapRegionRelease(heap_, &wordRegion_);
}

}  // namespace velmora
