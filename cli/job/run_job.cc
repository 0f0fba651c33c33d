#include "cli/job/run_job.h"

#include <cstdint>
#include <new>
#include <vector>

#include "cli/job/json.h"
#include "cli/job/report_view.h"
#include "cli/job/result_writer.h"
#include "cli/system/note.h"
#include "velmora.h"

namespace velmora_cli {

namespace {

// One request on `engine`: the GBK document with the shared structured data
// and then its own, summarized with its report. A request for `keywords`
// keywords asks for them alone, without a summary, by the settings' method
// and tags. The summary buffer is no larger than the document can fill.
// Returns the library's result.
int32_t request(VelmoraEngine* engine, const std::string& gbk, const std::vector<GbkStruct>& shared,
                const Document& doc, const Settings& s, std::string* summary, ReportView* report) {
  const int32_t capacity = s.capacity, size = s.size, keywords = s.keywords;
  const bool percent = s.asPercent;
  summary->clear();
  std::vector<VelmoraStructText> structs;
  structs.reserve(shared.size() + doc.structs.size());
  // NUL-terminated, as Velmora_AddStruData read them.
  for (const GbkStruct& item : shared) structs.push_back({item.text.c_str(), -1, item.weight});
  for (const GbkStruct& item : doc.structs) structs.push_back({item.text.c_str(), -1, item.weight});
  int32_t length = static_cast<int32_t>(gbk.size());
  int32_t count = static_cast<int32_t>(structs.size());
  unsigned char asPercent = percent ? 1 : 0;
  // Keywords alone: no summary buffer (capacity 0).
  int32_t buffer = keywords > 0 ? 0 : summaryBufferSize(capacity, gbk.size());
  std::vector<char> output(static_cast<size_t>(buffer), '\0');
  VelmoraReport* r = nullptr;
  int32_t n = keywords > 0
                  ? Velmora_Keywords(engine, gbk.data(), length, structs.data(), count,
                                     s.keywordMethod, keywords, s.allowTags.c_str(), &r)
                  : Velmora_SummarizeReport(engine, gbk.data(), length, structs.data(), count, size,
                                            asPercent, keywords, output.data(), buffer, &r);
  if (r != nullptr) *report = readReport(*r, gbk);
  Velmora_FreeReport(r);
  if (n > 0) summary->assign(output.data(), static_cast<size_t>(n));
  return n;
}

// Why a document got an empty summary, as the library decided it during
// the request on `engine`, in the library's words with the figures of the
// request and the options that give a summary. The request itself says when
// the library ran out of memory, so that never comes here.
EmptyNote whyEmpty(const VelmoraEngine* engine, const Settings& s) {
  EmptyNote e;
  int32_t needed = 0;
  e.reason = Velmora_EmptyReason(engine, &needed);
  const char* text = Velmora_EmptyReasonText(e.reason);
  e.note = std::string("empty summary: ") + (text != nullptr ? text : "no reason given");
  switch (e.reason) {
    case VELMORA_EMPTY_CAPACITY:
      e.note += " (capacity " + std::to_string(s.capacity) + "; the whole summary needs " +
                std::to_string(needed) + " bytes with its NUL)";
      e.hintFields = "\"capacity\":" + std::to_string(needed);
      e.advice = "give a larger --capacity";
      break;
    case VELMORA_EMPTY_PERCENT:
      e.note += " (" + std::to_string(s.size) + " percent)";
      // A percentage rounds down to none only where there are sentences.
      e.hintFields = "\"sentences\":1";
      e.advice = "give a larger -p, or -n";
      break;
    case VELMORA_EMPTY_FEW_FULL_STOPS:
    case VELMORA_EMPTY_NO_SENTENCE:
      // The reader mode cuts sentences at every end mark and line break.
      if (s.mode == VELMORA_MODE_READER) break;
      e.hintFields = "\"mode\":\"reader\"";
      e.advice = "try --mode reader";
      break;
    default:
      break;
  }
  return e;
}

std::string replacedNote(const std::string& name, size_t count, const char* what) {
  return noteLine(name + ": " + std::to_string(count) + " " + what);
}

}  // namespace

const char kKeywordTableMissing[] =
    "the keyword table (keywords.idf in the dictionary folder) is missing or damaged: "
    "reinstall velmora";

Outcome failedTask(const Task& task, const std::string& why, const Settings& s) {
  Document doc;
  doc.name = task.name;
  takeLineId(task, &doc);
  return failedResult(doc, why, s);
}

int32_t summaryBufferSize(int32_t capacity, size_t textBytes) {
  // A summary is part of the text (sentences or the conclusion section),
  // so textBytes + 1 holds any summary with its NUL.
  return textBytes < static_cast<size_t>(capacity) ? static_cast<int32_t>(textBytes) + 1 : capacity;
}

namespace {

// A failed outcome that is no fault of the document.
Outcome hostFailure(const Document& doc, const std::string& why, const Settings& s) {
  Outcome r = failedResult(doc, why, s);
  r.kind = Outcome::kFault;
  return r;
}

Outcome summarizeRead(VelmoraEngine* engine, Document* doc, size_t structReplaced,
                      const Settings& s, uint64_t inputBytes) {
  std::string error;
  Outcome result;
  result.size = inputBytes;

  std::string gbk;
  size_t replaced = 0;
  Encoding used;
  if (!toGbk(doc->raw, doc->encoding, &gbk, &replaced, &used, &error))
    return failedResult(*doc, error, s);
  std::string().swap(doc->raw);  // the GBK copy is all that is read from here on
  if (replaced > 0)
    result.message += replacedNote(doc->name, replaced,
                                   "characters that GBK cannot hold were replaced by \"〓\"");
  if (structReplaced > 0)
    result.message += replacedNote(doc->name, structReplaced,
                                   "characters of its structured data that GBK cannot hold were "
                                   "replaced by \"〓\"");

  std::string summary;
  ReportView report;
  // Engines serve every job of their host, each job with its own mode; a
  // mode from the settings is always one the library knows.
  Velmora_SetMode(engine, s.mode);
  int32_t n = request(engine, gbk, s.structs, *doc, s, &summary, &report);
  if (n == VELMORA_OUT_OF_MEMORY) {
    Outcome failed = hostFailure(*doc,
                                 "memory ran out: the library could not get its working memory "
                                 "for this document (" +
                                     std::to_string(gbk.size()) + " GBK bytes)",
                                 s);
    failed.message = result.message + failed.message;
    return failed;
  }
  if (n < 0)
    return hostFailure(
        *doc,
        std::string("the library refused the document (") + Velmora_ErrorMessage(engine) + ")", s);
  if (s.keywords > 0) {
    if (report.keywordState != VELMORA_KEYWORDS_MADE) {
      Outcome failed = hostFailure(*doc, kKeywordTableMissing, s);
      failed.message = result.message + failed.message;
      return failed;
    }
    result.output = keywordsOutput(*doc, s, report, replaced);
    return result;
  }
  EmptyNote empty;
  if (summary.empty()) {
    empty = whyEmpty(engine, s);
    // JSON output carries the note in the document's object.
    if (!s.json && !s.jsonl) result.message += noteLine(doc->name + ": " + empty.line());
  }

  size_t bad = 0;
  std::string converted = fromGbk(summary, s.outputEncoding, &bad);
  if (bad > 0)
    result.message += replacedNote(doc->name, bad, "bytes of the summary could not be converted");

  if (!s.json && !s.jsonl) {
    result.output = plainSummary(*doc, s, gbk, converted, report);
    return result;
  }
  result.output = jsonSummary(*doc, s, converted, n, report, replaced, empty);
  return result;
}

// The result of a document whose copies ran out of memory: what is left is
// enough for its error line.
Outcome outOfMemory(const std::string& name, Document* doc, const Settings& s,
                    uint64_t inputBytes) {
  std::string().swap(doc->raw);
  if (doc->name.empty()) doc->name = name;
  return hostFailure(*doc,
                     "memory ran out while reading or converting this document (" +
                         std::to_string(inputBytes) + " input bytes)",
                     s);
}

}  // namespace

Outcome runDocument(VelmoraEngine* engine, Document* doc, size_t structReplaced, const Settings& s,
                    uint64_t inputBytes) {
  try {
    return summarizeRead(engine, doc, structReplaced, s, inputBytes);
  } catch (const std::bad_alloc&) {
    return outOfMemory(doc->name, doc, s, inputBytes);
  }
}

Outcome runJob(VelmoraEngine* engine, const Task& task, const Settings& s) {
  Document doc;
  try {
    std::string error;
    size_t structReplaced = 0;
    if (!readDocument(task, s.inputEncoding, s.field, &doc, &structReplaced, &error))
      return failedResult(doc, error, s);
    return summarizeRead(engine, &doc, structReplaced, s, task.size);
  } catch (const std::bad_alloc&) {
    return outOfMemory(task.name, &doc, s, task.size);
  }
}

}  // namespace velmora_cli
