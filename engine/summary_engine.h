// SummaryEngine: all the state of one document's summary, and the requests
// that fill and read it. It is a façade over its parts, held as members in
// the order they are built: its private heap, the segmenter seam, the word
// table with its occurrence lists (WordTable), the sentence records
// (Sentences), the two top-ten lists (TopWords), the splitting pass and its
// per-slot state (Splitting), scoring (Scoring), the picks (Selection) and
// the report of the last request (RequestReport), then the reader mode's
// cut and picks (ReaderCut, ReaderSelection). A request runs the parts'
// passes in order, those of the engine's mode.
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
#include <new>

#include "engine/request_hook.h"
#include "engine/request_report.h"
#include "platform/heap.h"
#include "summary/reader_selection.h"
#include "summary/reader_sentences.h"
#include "summary/scoring.h"
#include "summary/selection.h"
#include "summary/sentences.h"
#include "summary/splitting.h"
#include "summary/top_words.h"
#include "words/segmenter_seam.h"
#include "words/word_table.h"

namespace velmora {

// How a request cuts and picks sentences: the exact mode's rules, which the
// five exports always use, or the reader's (summary/reader_*.h).
enum SummaryMode { kExactMode, kReaderMode };

// The reader's cut of the last reader-mode request: its spans, of which
// those that got a record are records[firstRecord + i].
struct ReaderCut {
  int32_t spanCount;
  int32_t recordCount;
  int32_t firstRecord;
  ReaderSpan spans[kMaxSentences];

  // Whether record `index` of the request is a heading rather than a
  // sentence.
  bool heading(int32_t index) const {
    int32_t i = index - firstRecord;
    return i >= 0 && i < recordCount && spans[i].heading;
  }
};

class SummaryEngine {
 public:
  // Builds the heap (capped as given, for tests), the occurrence heads and
  // the sentence array, then clears the document state. When any of them
  // cannot be had, usable() is false and the engine must be destroyed
  // unused.
  explicit SummaryEngine(size_t heapLimitBytes = kHeapNoLimit,
                         size_t heapAllocations = kHeapNoLimit);
  ~SummaryEngine();
  SummaryEngine(const SummaryEngine&) = delete;
  SummaryEngine& operator=(const SummaryEngine&) = delete;

  // Engines live in zero-filled pages from tableAlloc, touched only when a
  // document uses them: the parts rely on those zeros for their large
  // tables, so an engine must always be made with new. The throwing form
  // throws std::bad_alloc as operator new must; the library uses the other.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block, size_t size) noexcept;

  bool usable() const { return heap != nullptr && wordTable.usable() && sentences.usable(); }

  // Empties the word table, counters, lists, records and selection.
  void reset();
  // Releases the sentence records and their word lists, and unmarks every
  // word attached to one.
  void releaseSentences();

  // The counting pass over `text` with the engine's segmenter
  // (WordTable::segmentAndCount).
  bool segmentAndCount(const char* text, int32_t entryCount, int32_t* boundaries,
                       uint16_t* tagBuffer, int32_t weight, TokenSlots* slots = nullptr) {
    return wordTable.segmentAndCount(segmenter, text, entryCount, boundaries, tagBuffer, weight,
                                     slots);
  }
  // Enters the words of a structured-data text with `weight`
  // (WordTable::addStructuredWords).
  void addStructuredWords(const char* text, int32_t weight) {
    wordTable.addStructuredWords(segmenter, text, weight);
  }
  // Scores the records, then picks `n` of them and fills the gaps between
  // the picks.
  void scoreSentences() { scoring.score(sentences.records(), sentences.count(), topWords); }
  void selectSentences(int32_t n) { selection.select(sentences.records(), sentences.count(), n); }
  void fillGaps(int32_t n) { selection.fillGaps(sentences.records(), sentences.count(), n); }

  // The request behind Velmora_End: the summary's length in bytes, 0 when a
  // working array cannot be had, -1 for a null text or output or a capacity
  // below 1 (nothing is touched then). Fills `report` in every case, the
  // reason of an empty summary and the whole summary's length included; a
  // `detailed` request also keeps the removed line breaks' positions and
  // the top words' figures there, and a line-break array that cannot be
  // had counts as memory running out. A `hook` sees the document and its
  // cut before the summary is written.
  // In the reader mode the text keeps its line breaks, which end sentences
  // there, and the summary is made of reader sentences (kReaderPath).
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
  // while they fit, as the summary; marks the picks copied, puts the bytes
  // of every pick that could be copied into report.wholeLength, and
  // returns the length (-1 when an aside buffer cannot be had). A pick that
  // does not fit ends the summary, or with `skipUnfit` is left out while
  // later, shorter picks still go in.
  int32_t assemble(const char* text, int32_t textLength, char* output, int32_t capacity,
                   bool skipUnfit = false);

  // The parts, in the order they are built.
  OwnedHeap heap;
  // Where segmentation goes; tests put their own segmenter here.
  Segmenter segmenter;
  WordTable wordTable;
  Sentences sentences;
  TopWords topWords;
  Splitting splitting;
  Scoring scoring;
  Selection selection;
  // What the last request did.
  RequestReport report;
  // The mode of every later summary request; the exact mode from the start.
  SummaryMode mode = kExactMode;
  // The reader mode's cut and picks.
  ReaderCut readerCut;
  ReaderSelection readerSelection;

 private:
  // Starts the report of a request: no path, no picks, no line breaks,
  // refused until it runs.
  void beginReport();
  // The length of a request's text, or -1 when it is too long for one (its
  // entry count must fit in 32 bits, and so must the bytes of its
  // boundaries on 32-bit builds).
  static int32_t requestLength(const char* text);
  // summarize() in the reader mode, for a text of `length` bytes
  // (engine/reader_request.cc).
  int32_t summarizeReader(char* text, int32_t length, char* output, int32_t capacity,
                          int32_t summarySize, unsigned char asPercent, bool detailed,
                          RequestHook* hook);
  // The working arrays of a cut of `entries` entries: zeroed boundaries and
  // a filled tag buffer. False, with both null, when either cannot be had.
  bool allocateCut(size_t entries, int32_t** boundaries, uint16_t** tagBuffer);
  // A document's cut with its words counted, as both modes make it.
  struct CountedCut {
    int32_t* boundaries;
    uint16_t* tagBuffer;
    int32_t entryCount;
    TokenSlots slots;
  };
  // Cuts the `length` bytes of `text` and counts their words (weight 1).
  // False when the arrays cannot be had; else release with releaseCut.
  bool cutAndCount(const char* text, int32_t length, CountedCut* cut);
  void releaseCut(CountedCut* cut);
  // The selection's first k picks into the report.
  void reportPicks(int32_t k);
  // Both top-ten lists' words into the report, with their figures; while
  // the occurrence lists still stand.
  void reportTopWords();
  void releaseLineBreaks();
  // Why an empty sentence-path summary, of `n` sentences asked for, is
  // empty, once the report holds the whole summary's length.
  EmptyReason emptyReason(int32_t n, unsigned char asPercent) const;
};

}  // namespace velmora

#endif  // VELMORA_ENGINE_SUMMARY_ENGINE_H_
