// What a job is asked to do with each document, the same for every host:
// the batch (in process or in workers), the service and the fuzzers. Each
// host fills it from its own options; none of them is read here.
#ifndef VELMORA_CLI_JOB_SETTINGS_H_
#define VELMORA_CLI_JOB_SETTINGS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/job/encodings.h"
#include "cli/job/structured_data.h"
#include "velmora.h"

namespace velmora_cli {

struct Settings {
  int32_t size = 5;  // sentences, or a percentage
  bool asPercent = false;
  int32_t capacity = 32768;           // the summary buffer, NUL included
  int32_t mode = VELMORA_MODE_EXACT;  // Velmora_SetMode's, for every summary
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
  // The keywords' method (VELMORA_KEYWORDS_*) and the POS tags they may
  // have ("": any), as Velmora_Keywords takes them.
  int32_t keywordMethod = 0;
  std::string allowTags;
};

// The segmenter's switches and the user's own words: its character HMM, and
// user dictionaries loaded in order.
struct SegmenterSettings {
  bool hmm = false;
  std::vector<std::string> userDicts;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_SETTINGS_H_
