// The reader's selection: each reader sentence's value from the exact
// mode's score per word token (its words' weights and the top-ten lists),
// its place in the document and its share of the headings' words; then the
// picks, best value first, each discounted by the share of its words'
// weight that the sentences picked before it already hold, so that the
// summary does not say one thing twice. Picks end up in document order.
#ifndef VELMORA_SUMMARY_READER_SELECTION_H_
#define VELMORA_SUMMARY_READER_SELECTION_H_

#include <cstdint>

#include "summary/reader_sentences.h"
#include "summary/records.h"
#include "summary/summary_rules.h"

namespace velmora {

// How much each part of a value counts (the defaults are the library's).
struct ReaderWeights {
  // The score per word token is divided by the tokens plus one to this
  // power once more: of two sentences that weigh as much per word, the
  // shorter says it in fewer words.
  double density = 0.25;
  // The value of the first sentence's place over the score's best (1.0);
  // later places get it over the square root of their rank plus one.
  double position = 0.2;
  // Added for the first sentence of a line or paragraph.
  double lineStart = 0.1;
  // The value of a sentence whose words are all heading words.
  double title = 0.3;
  // How much of a sentence's value the share of its word weight already
  // picked takes away: 1, all of it, so a sentence that only repeats
  // earlier picks is worth nothing.
  double redundancy = 1.0;
  // A sentence shorter than this (bytes) loses value in proportion.
  int32_t shortLength = 20;
};

class ReaderSelection {
 public:
  // Values the records of spans[0, count), which are records[first + i],
  // into their scores (replacing the exact score), then picks the best
  // min(n, kMaxSelected, sentences) of those that are no heading. Returns
  // the number of picks.
  int32_t select(SentenceRecord* records, int32_t first, const ReaderSpan* spans, int32_t count,
                 int32_t n);
  // Record index of pick p, in document order.
  int32_t pick(int32_t p) const { return picks_[p]; }
  // Spans of the last select() that are sentences (no headings).
  int32_t sentenceCount() const { return sentences_; }

  ReaderWeights weights;

 private:
  // Heading words, sorted; the first ones only when there are many.
  static constexpr int32_t kMaxTitleSlots = 512;
  // Words of the picks so far, sorted.
  static constexpr int32_t kMaxPickedSlots = 8192;

  void collectTitle(const SentenceRecord* records, int32_t first, const ReaderSpan* spans,
                    int32_t count);
  // Share of `record`'s word weight among the heading words, and among the
  // picked words.
  double titleShare(const SentenceRecord& record) const;
  double pickedShare(const SentenceRecord& record) const;
  void addPicked(const SentenceRecord& record);

  int32_t picks_[kMaxSelected];
  int32_t sentences_ = 0;
  int32_t titleSlots_[kMaxTitleSlots];
  int32_t titleCount_ = 0;
  int32_t pickedSlots_[kMaxPickedSlots];
  int32_t pickedCount_ = 0;
};

}  // namespace velmora

#endif  // VELMORA_SUMMARY_READER_SELECTION_H_
