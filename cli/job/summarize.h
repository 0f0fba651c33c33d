// One document through an engine handle of the library (Velmora_Summarize
// and Velmora_SummarizeReport on a GBK engine): the command converts every
// input to GBK itself.
#ifndef VELMORA_CLI_SUMMARIZE_H_
#define VELMORA_CLI_SUMMARIZE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/job/document.h"
#include "cli/options.h"
#include "cli/input/tasks.h"
#include "cli/job/encodings.h"
#include "velmora.h"

namespace velmora_cli {

struct SummarizeSettings {
  int32_t size = 5;
  bool asPercent = false;
  int32_t capacity = 32768;
  Encoding inputEncoding = Encoding::kAuto;
  Encoding outputEncoding = Encoding::kUtf8;
  bool json = false;               // one JSON object per document
  bool jsonl = false;              // tasks are JSONL lines
  std::string field = "text";      // the JSONL field holding the text
  bool headers = false;            // plain output: a "==> name <==" line per document
  bool explain = false;            // JSON: the path, every scored sentence, the top words
  bool highlight = false;          // plain: the whole document, the summary's pieces marked
  bool color = false;              // highlight with terminal colours, not brackets
  bool sentenceLines = false;      // plain: one summary sentence a line
  std::vector<GbkStruct> structs;  // for every document
  // Not 0: each document's keywords (this many, best first) are the result
  // instead of its summary.
  int32_t keywords = 0;
};

// The settings `o` asks for, but `headers` (which depends on the inputs)
// and `structs` (which come from files).
SummarizeSettings settingsOf(const Options& o);

// Why a document has no keywords when the library could not make them.
extern const char kKeywordTableMissing[];

struct EngineCloser {
  void operator()(VelmoraEngine* engine) const { Velmora_Close(engine); }
};
// An engine handle, closed when it goes.
using Engine = std::unique_ptr<VelmoraEngine, EngineCloser>;

// Opens a GBK engine on the dictionary folder the command finds (the first
// engine of the process loads the dictionary). Null on failure, with a
// message naming the folder. `warnings`: whether to say on standard error
// that user.dict was left out.
Engine openEngine(std::string* error, bool warnings = true);

// Summarizes one task on `engine`. Never throws; every failure is a failed
// Result with its message, running out of memory included (it costs this
// document only).
Result summarizeTask(VelmoraEngine* engine, const Task& task, const SummarizeSettings& settings);

// The same for a document already read (readJsonDocument), whose structured
// data had `structReplaced` characters GBK cannot hold; `inputBytes` is the
// result's size.
Result summarizeDocument(VelmoraEngine* engine, Document* doc, size_t structReplaced,
                         const SummarizeSettings& settings, uint64_t inputBytes);

// The failed Result of a task that never got summarized (its worker died),
// with the task's JSONL id when the line has one.
Result failedTask(const Task& task, const std::string& why, const SummarizeSettings& settings);

// The summary buffer for a document of `textBytes` GBK bytes: `capacity`,
// but never more than any summary of that text can fill with its NUL.
int32_t summaryBufferSize(int32_t capacity, size_t textBytes);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SUMMARIZE_H_
