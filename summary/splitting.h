// Splitting: the pass that cuts a document into sentence records at its
// full stop, and its word step, which weighs every word token, attaches it
// once to the open record and offers it to the two top-ten lists. It reads
// the word table and fills the sentences and the top words it was made
// with.
//
// It keeps per-slot state that holds the pass linear in the document: which
// record each word was last attached to, and each word's spread, cached
// for one pass. That state is never written at construction: it starts as
// the zeros of the pages the engine lives in.
#ifndef VELMORA_SUMMARY_SPLITTING_H_
#define VELMORA_SUMMARY_SPLITTING_H_

#include <cstdint>

#include "summary/sentences.h"
#include "summary/top_words.h"
#include "words/word_table.h"

namespace velmora {

// Position of the document's full-stop style (0 "。", 1 "．", 2 "."), or -1.
int32_t detectFullStop(const char* text);
// Index of the 1- or 2-byte `token` among the delimiters, or -1.
int32_t findDelimiter(const char* token);

class Splitting {
 public:
  // Works on `words`, `sentences` and `top`, which must outlive it.
  Splitting(const WordTable& words, Sentences& sentences, TopWords& top);
  Splitting(const Splitting&) = delete;
  Splitting& operator=(const Splitting&) = delete;

  // Cuts the text into sentence records and weighs their words. With the
  // `slots` of the counting pass over the same boundaries, the words are
  // not looked up again and their spreads come from two sweeps; the results
  // are the same. Returns the full-stop style it cut at (detectFullStop),
  // -1 when there is none.
  int32_t splitAndWeigh(const char* text, int32_t entryCount, const int32_t* boundaries,
                        const TokenSlots* slots = nullptr);
  // Attaches a word token to the open record and offers it to the lists.
  void weighWord(const char* token);
  // The same for a token whose slot is known (-1: not in the table), and
  // whose word is `length` bytes long (-1: not known).
  void weighSlot(int32_t slot, int32_t length = -1);

  // Sum of squared distances of the word in `slot`'s occurrence serials
  // from their mean, as its occurrence list stands; the spread cached in
  // pass `cachedPass` is taken when that pass is one.
  double wordSpread(int32_t slot, uint32_t cachedPass);
  // The pass that ended last, whose spreads stay cached until the next.
  uint32_t lastPass() const { return passNumber_ - 1; }

  // No word is attached to any record any more: the sentences were
  // released. Only slots the word table used carry a mark.
  void forgetAttachments();

  // A weighing pass over another cut of the text (the reader's): between
  // the two calls weighSlot caches spreads as splitAndWeigh's pass does,
  // taking them from the counting pass's `slots` when they are fresh.
  void beginPass(const TokenSlots* slots);
  void endPass();

 private:
  class PassScope;

  // Moves the pass number on by `step`; see PassScope.
  void advancePass(uint32_t step);

  // Fills the spread cache of every slot with a list for the running pass,
  // from the counting pass's token slots.
  void sweepSpreads(const TokenSlots& slots);

  // Per-slot state, one 32-byte entry per slot so that a word's marks,
  // cached spread and sweep sums share one cache line.
  struct SlotWork {
    // 1 + the index of the record the slot was last attached to (0: none
    // since the reset): whether the word is on the open record's list,
    // without walking that list.
    int32_t attachedRecord;
    // The pass in which spreadCache was computed.
    uint32_t spreadPass;
    double spreadCache;
    // The sums of one sweep (sweepSpreads), zero outside it: the nodes
    // counted (-1 once the mean is taken), then their serials' sum, which
    // the mean replaces.
    int32_t sweepNodes;
    union {
      int64_t serialSum;
      double mean;
    } sweep;
  };
  static_assert(sizeof(SlotWork) == 32, "two slots to a cache line");

  const WordTable& words_;
  Sentences& sentences_;
  TopWords& top_;
  uint32_t passNumber_;
  // log10 of every length a slot's text can have, as std::log10 gives it.
  double logOfLength_[kWordTextSize];
  alignas(64) SlotWork slotWork_[kWordTableSize];
};

}  // namespace velmora

#endif  // VELMORA_SUMMARY_SPLITTING_H_
