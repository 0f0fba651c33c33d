// What the library's report of a request (Velmora_EndReport) tells about a
// summary, in the terms the command writes: offsets in characters of the
// document as given, line breaks counted.
#ifndef VELMORA_CLI_JOB_REPORT_VIEW_H_
#define VELMORA_CLI_JOB_REPORT_VIEW_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "velmora.h"

namespace velmora_cli {

// [start, end) in characters, and the same in bytes of the GBK text.
struct Span {
  size_t start = 0, end = 0;
  size_t byteStart = 0, byteEnd = 0;
};

struct ScoredSentence {
  Span span;
  double score = 0;
  bool picked = false;  // selected (gap fills included)
  bool copied = false;  // its text is in the summary
};

struct TopWord {
  std::string word;  // GBK
  int32_t count = 0;
  double spread = 0;
};

struct ReportKeyword {
  std::string word;  // GBK
  double weight = 0;
};

struct ReportView {
  int32_t path = VELMORA_PATH_NONE;  // VELMORA_PATH_*
  bool conclusion = false;
  // The summary's pieces in document order: the conclusion section's
  // extract, or each sentence whose text is in it.
  std::vector<Span> pieces;
  std::vector<ScoredSentence> sentences;  // every scored one, in document order
  std::vector<TopWord> words;             // the most frequent, first first
  std::vector<TopWord> widest;            // the most widely spread, widest first
  int32_t keywordState = VELMORA_KEYWORDS_NOT_ASKED;
  std::vector<ReportKeyword> keywords;  // best first
};

// Reads `report` of a request on `gbk`, the GBK text as passed to the
// library (before its CR and LF bytes were removed).
ReportView readReport(const VelmoraReport& report, const std::string& gbk);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_REPORT_VIEW_H_
