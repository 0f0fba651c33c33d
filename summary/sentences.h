// Sentences: the sentence records of one document, in text order, and the
// open record after them that collects the words of the sentence being
// read. Every record's word list comes from one heap region, so all of
// them are dropped at once.
//
// The array has kMaxSentences records; once they are all closed there is
// no open record, and words go unlisted until release().
#ifndef VELMORA_SUMMARY_SENTENCES_H_
#define VELMORA_SUMMARY_SENTENCES_H_

#include <cstdint>
#include <cstring>

#include "platform/heap.h"
#include "summary/records.h"

namespace velmora {

class Sentences {
 public:
  Sentences();

  // Takes the zero-filled record array from `heap`, which must outlive
  // this object; false when it cannot be had.
  bool allocate(HeapHandle heap);
  // Gives the array back; the word lists go with the heap.
  void free();
  bool usable() const { return records_ != nullptr; }

  // Closed records, 0 to kMaxSentences.
  int32_t count() const { return count_; }
  // Whether there is an open record (the array is not full).
  bool hasOpen() const { return count_ < kMaxSentences; }
  // The open record; only while hasOpen().
  SentenceRecord& open() { return records_[count_]; }
  // Closes the open record as the bytes [start, end) with a zero score and
  // its index as ordinal; the next record opens. True when that was the
  // last free record. Only while hasOpen().
  bool close(int32_t start, int32_t end);

  // Record `i`, closed or the open one: i <= count() and i < kMaxSentences.
  SentenceRecord& operator[](int32_t i) { return records_[i]; }
  const SentenceRecord& operator[](int32_t i) const { return records_[i]; }
  // The closed records, for scoring and selection.
  SentenceRecord* records() { return records_; }
  const SentenceRecord* records() const { return records_; }

  // A new zero-filled SentenceWord, or null when the heap is exhausted. It
  // lives until the next release().
  SentenceWord* newWord() {
    SentenceWord* word =
        static_cast<SentenceWord*>(heapRegionTake(heap_, &wordRegion_, sizeof(SentenceWord)));
    if (word == nullptr) return nullptr;
    std::memset(word, 0, sizeof(SentenceWord));
    return word;
  }
  // Frees every record's word list (the open record's included, all at
  // once), zeroes the records written since the last release and sets
  // count() to 0.
  void release();

 private:
  SentenceRecord* records_;
  int32_t count_;
  HeapHandle heap_;
  HeapRegion wordRegion_;
};

}  // namespace velmora

#endif  // VELMORA_SUMMARY_SENTENCES_H_
