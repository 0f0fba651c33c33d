// The output side of a summary: what a document's result says, as plain
// text or as one JSON object (fields described in docs/cli.md).
#ifndef VELMORA_CLI_JOB_RESULT_WRITER_H_
#define VELMORA_CLI_JOB_RESULT_WRITER_H_

#include <stdint.h>

#include <string>

#include "cli/job/document.h"
#include "cli/job/outcome.h"
#include "cli/job/report_view.h"
#include "cli/job/settings.h"
#include "velmora.h"

namespace velmora_cli {

// The "version" of every JSON object the command writes; it changes only
// when a field changes meaning or goes away, not when one is added.
const int kJsonSchemaVersion = 1;

// Opens a result object in `out`: {"id" (JSONL, or any document that has
// one) or {"file".
void openObject(const Document& doc, const Settings& s, std::string* out);
// Closes every JSON object: the schema version last, so the fields a reader
// matches at the start of a line stay where they were.
void closeObject(std::string* out);

// Why a summary is empty, as the library decided it during the request.
struct EmptyNote {
  int32_t reason = VELMORA_EMPTY_NONE;  // VELMORA_EMPTY_*
  // "empty summary: " and the library's sentence (Velmora_EmptyReasonText),
  // with the request's figures; empty when the summary is not.
  std::string note;
  // What gives a summary: as JSON members ("mode":"reader") for "hint", and
  // in the command's words for its line on standard error. Empty: nothing.
  std::string hintFields;
  std::string advice;

  // The line the command writes on standard error.
  std::string line() const { return advice.empty() ? note : note + "; " + advice; }
};

// The JSON name of a VELMORA_EMPTY_* code ("few_full_stops"), "unknown" for
// a code this command does not know.
const char* emptyReasonName(int32_t reason);

// A failed result: the message for standard error and, with JSON output,
// {"file"|"id","source", "error", "version"}.
Outcome failedResult(const Document& doc, const std::string& why, const Settings& s);

// The output of a summary: "==> name <==" (with headers) and the summary
// line, or the JSON object of the summary and what is known about it.
// `converted` is the summary in the output encoding, `bytes` its GBK length
// and `replaced` the document's characters GBK could not hold, and `empty` why
// the summary is empty (no note when it is not).
// `gbk` is the document as passed to the library and `report` what the
// library's report told: with --highlight the whole document is written with
// the summary's pieces marked, with --sentence-lines each piece on a line.
std::string plainSummary(const Document& doc, const Settings& s, const std::string& gbk,
                         const std::string& converted, const ReportView& report);
std::string jsonSummary(const Document& doc, const Settings& s, const std::string& converted,
                        int32_t bytes, const ReportView& report, size_t replaced,
                        const EmptyNote& empty);

// The output of a document's keywords (report.keywords): one a line after
// "==> name <==" (with headers), or {"file"|"id", "keywords":[{"word",
// "weight"}..], "version"} with JSON output.
std::string keywordsOutput(const Document& doc, const Settings& s, const ReportView& report,
                           size_t replaced);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_RESULT_WRITER_H_
