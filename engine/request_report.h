// RequestReport: what one request did. The engine fills it on every
// request and assembles the summary from its picks; a host reads it after
// the request, until the next request or reset.
//
// Offsets in the report are in the text as the engine saw it, after its CR
// and LF bytes were removed. A detailed request also keeps where those bytes
// were (LineBreaks), so that every offset can be given in the text as the
// host passed it.
#ifndef VELMORA_ENGINE_REQUEST_REPORT_H_
#define VELMORA_ENGINE_REQUEST_REPORT_H_

#include <cstdint>

#include "summary/summary_rules.h"

namespace velmora {

enum SummaryPath {
  kNoPath,          // no summary was made: refused, too long, no memory, or the cut alone
  kConclusionPath,  // the conclusion section is the summary
  kSentencePath,    // the summary is made of picked sentences
  kReaderPath,      // the reader mode's sentences are picked
};

// Why the summary of a request is empty, decided while it runs.
enum EmptyReason {
  kNotEmpty,
  // No conclusion section; a full stop occurs twice, but no sentence of
  // kMinSentenceLength to kMaxSentenceLength bytes ends in it: nothing to
  // pick (also when no pick could be copied).
  kEmptyNoSentence,
  // No conclusion section, and none of the full stops occurs twice
  // (detectFullStop finds no style): the text is never cut into sentences.
  kEmptyFewFullStops,
  // The reader mode found no sentence at all: the text is blank, or marks
  // and spaces alone.
  kEmptyNoText,
  // The whole summary (wholeLength bytes) is there, but its first sentence,
  // or the conclusion section, does not fit the capacity with its NUL.
  kEmptyCapacity,
  // The percentage asked for, of the sentences there are, rounds down to
  // no sentence.
  kEmptyPercent,
  // The number of sentences asked for is 0 or less.
  kEmptyZeroSize,
  // The text is too long for a request: nothing was read.
  kEmptyTooLong,
  // A working array could not be had.
  kEmptyOutOfMemory,
  // The cut alone was asked for (cutOnly): no summary.
  kEmptyCutOnly,
  // The request was refused (a null text or output, a capacity below 1).
  kEmptyRefused,
};

// The removed line breaks of one text: removed byte i stood right before
// the byte at `at[i]` of the shortened text (ascending; equal for a run).
struct LineBreaks {
  int32_t* at;  // from the engine's heap; null when none were kept
  int32_t count;
  bool kept;  // the positions were asked for and could be had

  // Offset of the shortened text's byte `offset` in the text before removal.
  int32_t originalOffset(int32_t offset) const;
  // The same for an end offset (one past a byte): one past the original
  // position of the byte before it, so that line breaks right after a
  // range stay outside it.
  int32_t originalEnd(int32_t end) const;
};

// One picked sentence, in summary order (which is document order).
struct ReportPick {
  int32_t ordinal;
  int32_t start;
  int32_t end;
  bool copied;  // its bytes are in the summary
};

// One word of a top-ten list, with both of its figures.
struct ReportWord {
  int32_t slot;
  int32_t count;
  double spread;
};

struct RequestReport {
  SummaryPath path;
  // A working array of the request could not be had: the summary is empty
  // for want of memory, not for want of sentences.
  bool outOfMemory;
  EmptyReason emptyReason;
  // The full-stop style the sentence path cut the text at (detectFullStop),
  // -1 when none occurs twice or the path was not taken.
  int32_t fullStop;
  // The bytes of the summary this request makes with no limit on its
  // capacity, without the NUL: the conclusion section when it has one,
  // else every pick that can be copied. 0 when there is none.
  int32_t wholeLength;
  int32_t textLength;    // bytes of the shortened text
  int32_t extractStart;  // conclusion path: where the extract starts
  // The records this request made: [firstRecord, recordEnd). Records of an
  // earlier request (no reset in between) come before firstRecord.
  int32_t firstRecord;
  int32_t recordEnd;
  int32_t pickCount;
  ReportPick picks[kMaxSelected];
  // Detailed requests only: the top-ten lists' words, as listed, with
  // their counts and spreads taken before the occurrence lists go.
  int32_t countWordTotal;
  ReportWord countWords[kTopTenSize];
  int32_t spreadWordTotal;
  ReportWord spreadWords[kTopTenSize];
  LineBreaks breaks;
};

}  // namespace velmora

#endif  // VELMORA_ENGINE_REQUEST_REPORT_H_
