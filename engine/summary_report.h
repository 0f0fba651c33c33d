// SummaryReport: what one summary request did. The engine fills it on every
// request and assembles the summary from its picks; a host reads it after
// the request, until the next request or reset.
//
// Offsets in the report are in the text as the engine saw it, after its CR
// and LF bytes were removed. A detailed request also keeps where those bytes
// were (LineBreaks), so that every offset can be given in the text as the
// host passed it.
#ifndef VELMORA_ENGINE_SUMMARY_REPORT_H_
#define VELMORA_ENGINE_SUMMARY_REPORT_H_

#include <cstdint>

#include "engine/records.h"

namespace velmora {

enum SummaryPath {
  kNoPath,          // the request was refused or ran out of memory
  kConclusionPath,  // the conclusion section is the summary
  kSentencePath,    // the summary is made of picked sentences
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

struct SummaryReport {
  SummaryPath path;
  // A working array of the request could not be had: the summary is empty
  // for want of memory, not for want of sentences.
  bool outOfMemory;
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

#endif  // VELMORA_ENGINE_SUMMARY_REPORT_H_
