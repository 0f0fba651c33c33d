#include "cli/segment_command.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/job/cutter.h"
#include "cli/job/encodings.h"
#include "cli/job/engine.h"
#include "cli/job/segmenter_setup.h"
#include "cli/settings_from_options.h"
#include "cli/system/host.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

// The words of `text` as `cut` gives them in the options' mode,
// `delimiter` between the words of a line, each followed by "/TAG" with
// --pos and "[START:END]" (characters of its line) with --offsets: UTF-8
// text is cut in GBK and written back as its own UTF-8 bytes, GBK text
// written in GBK with a GBK delimiter.
using Cut = bool (*)(const std::string&, const CutStyle&, const CutVisitor&,
                     const std::function<void()>&);
bool writeWords(Cut cut, const std::string& text, const Options& o, const std::string& delimiter,
                std::string* out) {
  CutStyle style;
  style.mode = o.cutAll ? CutMode::kAll : o.cutForSearch ? CutMode::kSearch : CutMode::kDefault;
  style.tags = o.pos;
  bool first = true;
  return cut(
      text, style,
      [&](const std::string& line, const CutWord& w) {
        if (!first) *out += delimiter;
        first = false;
        out->append(line, w.start, w.size);
        if (o.pos) *out += std::string("/") + w.tag;
        if (o.offsets) *out += "[" + std::to_string(w.first) + ":" + std::to_string(w.end) + "]";
      },
      [&] {
        *out += '\n';
        first = true;
      });
}

// One input's words in the output encoding; false with *error.
bool segmentInput(const std::string& name, const Options& o, std::string* converted,
                  std::string* error) {
  std::string raw, gbk;
  bool ok = name == "-" ? readStandardInput(&raw, error) : readWholeFile(name, &raw, error);
  if (!ok && name == "-") *error = "cannot read standard input: " + *error;
  size_t replaced = 0;
  Encoding used = Encoding::kAuto;
  if (!ok || !toGbk(raw, o.inputEncoding, &gbk, &replaced, &used, error)) return false;
  if (used == Encoding::kUtf8 && o.outputEncoding == Encoding::kUtf8) {
    std::string().swap(gbk);
    size_t bom = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (!writeWords(cutUtf8, raw.substr(bom), o, o.delimiter, converted)) {
      *error = "the segmenter failed";
      return false;
    }
    return true;
  }
  if (replaced > 0)
    note(name + ": " + std::to_string(replaced) +
         " characters that GBK cannot hold were replaced by \"〓\"");
  std::string delimiter, words;
  size_t ignored = 0;
  Encoding delimiterUsed;
  if (!toGbk(o.delimiter, argumentsAreUtf8() ? Encoding::kUtf8 : Encoding::kAuto, &delimiter,
             &ignored, &delimiterUsed, error)) {
    *error = "-d: " + *error;
    return false;
  }
  if (!writeWords(cutGbk, gbk, o, delimiter, &words)) {
    *error = "the segmenter failed";
    return false;
  }
  size_t bad = 0;
  *converted = fromGbk(words, o.outputEncoding, &bad);
  return true;
}

}  // namespace

int runSegment(const Options& options, OutputState* output) {
  // Opening an engine loads the segmenter's dictionary from the command's
  // folder; the engine itself goes unused.
  std::string error;
  Engine engine;
  if (!setUpSegmenter(segmenterSettingsOf(options), true, &error) ||
      !(engine = openEngine(&error))) {
    note(error);
    return kExitSetup;
  }
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) inputs.push_back("-");
  int status = kExitOk;
  for (const std::string& name : inputs) {
    std::string converted;
    bool ok;
    try {
      ok = segmentInput(name, options, &converted, &error);
    } catch (const std::bad_alloc&) {
      ok = false;
      error = "memory ran out reading or cutting this input";
    }
    if (!ok) {
      note(name + ": " + error);
      status = kExitFailed;
      continue;
    }
    // The output stopped (its reader went away, or a write failed, which
    // the caller reports): nothing more to do.
    if (!writeOutput(converted.data(), converted.size(), false, output)) break;
  }
  return status;
}

}  // namespace velmora_cli
