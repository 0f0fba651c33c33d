// SummaryEngine: all the state of one document's summary, and the operations
// that fill and read it. It is a façade over its parts: the word table and
// occurrence lists (WordStore, its base), the sentence records (Sentences), the two
// top-ten lists (TopWords), scoring (Scoring), the picks (Selection) and
// the report of the last request (SummaryReport); the passes in words/ and
// summary/ run them in order.
//
// One engine serves every document from Velmora_Initialize to
// Velmora_ShutDown. Its tables have fixed sizes; everything it allocates
// after construction (list nodes, per-call arrays) comes from its private
// heap, which is destroyed with it. No operation throws. The caller runs
// reset() before every document; a summary request releases the occurrence
// lists before it returns, and everything else it leaves (word counts,
// records, top-ten lists, selection) stays until the next reset().
//
// reset() costs what the documents since the last reset touched, not the
// size of the tables: it clears the slots they used and the records up to
// the open one, and drops the sentences' word lists as one region.
#ifndef VELMORA_ENGINE_SUMMARY_ENGINE_H_
#define VELMORA_ENGINE_SUMMARY_ENGINE_H_

#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "engine/request_hook.h"
#include "engine/scoring.h"
#include "engine/selection.h"
#include "engine/sentences.h"
#include "engine/summary_report.h"
#include "engine/top_words.h"
#include "engine/word_store.h"

namespace velmora {

// What the counting pass of one request learned about its word tokens, in
// text order: each token's slot, so that the weighing pass need not look
// every word up again, and whether it got an occurrence node, so that every
// word's spread can be computed in two sequential sweeps instead of walking
// each list.
struct TokenSlots {
  int32_t* entries;  // a slot, kNoSlot, or a slot | kNoNode
  int32_t capacity;
  int32_t count;
  int32_t firstSerial;  // occurrenceSerial before the pass
  size_t textLength;    // bytes before the text's NUL: tokens ending there hold none
  bool overflowed;      // not every word token is here (too many, or no segmentation)
  bool slotsMoved;      // a count fell to 0 or below: lookups may differ now
  bool listsFresh;      // no occurrence list existed before the pass
};
const int32_t kNoSlot = -1;             // the token's walk gave up
const int32_t kNoNode = 1 << 30;        // counted, but no node was made
const int32_t kSlotMask = kNoNode - 1;  // the slot without the flag

class SummaryEngine : public WordStore {
 public:
  // Builds the heap, the occurrence heads and the sentence array, then
  // clears the document state. When any of them cannot be had, usable() is
  // false and the engine must be destroyed unused.
  explicit SummaryEngine(size_t heapLimitBytes = kHeapNoLimit,
                         size_t heapAllocations = kHeapNoLimit);
  ~SummaryEngine() override;

  bool usable() const {
    return heap != nullptr && occurrenceHeads != nullptr && sentences.usable();
  }

  // --- engine state (engine/) ---

  // Empties the word table, counters, lists, records and selection.
  void reset();
  // Releases the sentence records and their word lists, and unmarks every
  // word attached to one.
  void releaseSentences();

  // --- words (words/) ---

  // Segments `text` and counts every word token (3 to 63 bytes) with
  // `weight`, giving each counted token the next occurrence serial and a
  // node in its word's occurrence list. False when text is null or the
  // segmentation fails; then nothing is counted. `slots`, when given, gets
  // every word token's slot (its `entries` and `capacity` set by the caller).
  bool segmentAndCount(const char* text, int32_t entryCount, int32_t* boundaries,
                       uint16_t* tagBuffer, int32_t weight, TokenSlots* slots = nullptr);
  // Enters the words of a structured-data text with `weight`, up to the
  // limit of 251 new words since the last reset.
  void addStructuredWords(const char* text, int32_t weight);

  // --- summary (summary/) ---

  // Removes every CR and LF among the first `length` bytes, in place, and
  // terminates the shortened text. With `removedAt` (room for every CR and
  // LF byte), also records where each removed byte stood, as LineBreaks
  // keeps it; returns the number removed.
  static int32_t removeLineBreaks(char* text, int32_t length, int32_t* removedAt = nullptr);
  // The CR and LF bytes among the first `length` bytes.
  static int32_t countLineBreaks(const char* text, int32_t length);
  // Copies the text after the first conclusion heading (or lead phrase) to
  // `output` and returns its length; -1 when there is none, it is longer
  // than 1024 bytes, or it does not fit `capacity` with its NUL.
  static int32_t findConclusion(const char* text, char* output, int32_t capacity);
  // Position of the document's full-stop style (0 "。", 1 "．", 2 "."), or -1.
  static int32_t detectFullStop(const char* text);
  // Index of the 1- or 2-byte `token` among the delimiters, or -1.
  static int32_t findDelimiter(const char* token);

  // Cuts the text into sentence records and weighs their words. With the
  // `slots` of the counting pass over the same boundaries, the words are
  // not looked up again and their spreads come from two sweeps; the results
  // are the same.
  void splitAndWeigh(const char* text, int32_t entryCount, const int32_t* boundaries,
                     const TokenSlots* slots = nullptr);
  // Attaches a word token to the open record and offers it to the lists.
  void weighWord(const char* token);
  // The same for a token whose slot is known (-1: not in the table), and
  // whose word is `length` bytes long (-1: not known).
  void weighSlot(int32_t slot, int32_t length = -1);

  void scoreSentences() { scoring.score(sentences.records(), sentences.count(), topWords); }
  void selectSentences(int32_t n) { selection.select(sentences.records(), sentences.count(), n); }
  void fillGaps(int32_t n) { selection.fillGaps(sentences.records(), sentences.count(), n); }

  // The request behind Velmora_End: the summary's length in bytes, 0 when a
  // working array cannot be had, -1 for a null text or output or a capacity
  // below 1 (nothing is touched then). Fills `report` in every case; a
  // `detailed` request also keeps the removed line breaks' positions and
  // the top words' figures there, and a line-break array that cannot be
  // had counts as memory running out. A `hook` sees the document and its
  // cut before the summary is written.
  int32_t summarize(char* text, char* output, int32_t capacity, int32_t summarySize,
                    unsigned char asPercent, bool detailed = false, RequestHook* hook = nullptr);
  // The request of a host that wants only what `hook` draws from the cut
  // (keywords): the text loses its CR and LF bytes as in summarize and is
  // segmented as there, and `hook` sees it; nothing is counted, split,
  // scored or picked, and no conclusion is looked for, as the cut is the
  // same on either path. The report keeps no path, the shortened text's
  // length and the number of line breaks removed (not their positions).
  // Without a hook the text is not cut. False for a null text, and when the
  // cut's arrays cannot be had (report.outOfMemory).
  bool cutOnly(char* text, RequestHook* hook);
  // Copies the report's picks from `text` (textLength bytes) to `output`
  // while they fit, as the summary; marks the picks copied and returns the
  // length.
  int32_t assemble(const char* text, int32_t textLength, char* output, int32_t capacity);

  // Fields, in this order.
  Sentences sentences;
  Selection selection;
  int32_t structWordCount;
  int32_t occurrenceSerial;
  TopWords topWords;

  // Per-slot state that keeps the weighing pass linear in the document, one
  // 32-byte entry per slot so that a word's marks, cached spread and sweep
  // sums share one cache line.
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
  alignas(64) SlotWork slotWork[kWordTableSize];
  uint32_t passNumber;
  // log10 of every length a slot's text can have, as std::log10 gives it.
  double logOfLength[kWordTextSize];
  Scoring scoring;
  // What the last request did.
  SummaryReport report;

 private:
  // Starts the report of a request: no path, no picks, no line breaks.
  void beginReport();
  // The length of a request's text, or -1 when it is too long for one (its
  // entry count must fit in 32 bits, and so must the bytes of its
  // boundaries on 32-bit builds).
  static int32_t requestLength(const char* text);
  // The working arrays of a cut of `entries` entries: zeroed boundaries and
  // a filled tag buffer. False, with both null, when either cannot be had.
  bool allocateCut(size_t entries, int32_t** boundaries, uint16_t** tagBuffer);
  // The selection's first k picks into the report.
  void reportPicks(int32_t k);
  // Both top-ten lists' words into the report, with their figures; while
  // the occurrence lists still stand.
  void reportTopWords();
  void releaseLineBreaks();
  double wordSpread(int32_t slot, uint32_t cachedPass);
  // Fills the spread cache of every slot with a list for the running pass,
  // from the counting pass's token slots.
  void sweepSpreads(const TokenSlots& slots);
};

}  // namespace velmora

#endif  // VELMORA_ENGINE_SUMMARY_ENGINE_H_
