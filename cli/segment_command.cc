#include "cli/job/segment.h"

#include <cstdio>
#include <new>
#include <vector>

#include "cli/system/host.h"
#include "cli/job/segmenter_setup.h"
#include "cli/job/summarize.h"
#include "cli/input/tasks.h"
#include "nlpe/gbk_utf8.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

namespace {

// Cuts one GBK line and calls word(start, end) for each word's byte range,
// blank words included, as jieba and nlpe-cut give them. False when the
// segmenter fails.
template <typename Word>
bool eachWord(const std::string& line, Word word) {
  int32_t count = static_cast<int32_t>(line.size()) + 1;
  std::vector<int32_t> ends(static_cast<size_t>(count), 0);
  std::vector<uint16_t> tags(static_cast<size_t>(count), nlpe::kTagFill);
  if (!nlpe::succeeded(nlpe::wordSect(line.c_str(), ends.data(), count, tags.data()))) return false;
  int32_t start = 0;
  for (int32_t i = 0; i < count && ends[static_cast<size_t>(i)] != 0; i++) {
    int32_t end = ends[static_cast<size_t>(i)];
    if (end <= start || end > static_cast<int32_t>(line.size())) break;  // not a valid cut
    word(static_cast<size_t>(start), static_cast<size_t>(end));
    start = end;
  }
  return true;
}

// Calls cut(line) for each line of `text` without its '\n' and one '\r'
// before it; a last line without '\n' counts, an empty text has no line.
template <typename Cut>
bool eachLine(const std::string& text, Cut cut) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    if (!cut(text.substr(start, stop - start))) return false;
    start = end + 1;
  }
  return true;
}

// UTF-8 text, cut in GBK and written back as its own UTF-8 bytes.
bool segmentUtf8(const std::string& utf8, const std::string& delimiter, std::string* out) {
  bool first = true;
  return cutUtf8(
      utf8,
      [&](const std::string& line, size_t start, size_t size) {
        if (!first) *out += delimiter;
        first = false;
        out->append(line, start, size);
      },
      [&] {
        *out += '\n';
        first = true;
      });
}

// GBK text, cut and written in GBK with a GBK delimiter.
bool segmentGbk(const std::string& gbk, const std::string& delimiter, std::string* out) {
  return eachLine(gbk, [&](const std::string& line) {
    bool first = true;
    bool ok = eachWord(line, [&](size_t start, size_t end) {
      if (!first) *out += delimiter;
      first = false;
      out->append(line, start, end - start);
    });
    *out += '\n';
    return ok;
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
    if (!segmentUtf8(raw.substr(bom), o.delimiter, converted)) {
      *error = "the segmenter failed";
      return false;
    }
    return true;
  }
  if (replaced > 0)
    std::fprintf(stderr,
                 "velmora: %s: %zu characters that GBK cannot hold were replaced by \"〓\"\n",
                 name.c_str(), replaced);
  std::string delimiter, words;
  size_t ignored = 0;
  Encoding delimiterUsed;
  if (!toGbk(o.delimiter, argumentsAreUtf8() ? Encoding::kUtf8 : Encoding::kAuto, &delimiter,
             &ignored, &delimiterUsed, error)) {
    *error = "-d: " + *error;
    return false;
  }
  if (!segmentGbk(gbk, delimiter, &words)) {
    *error = "the segmenter failed";
    return false;
  }
  size_t bad = 0;
  *converted = fromGbk(words, o.outputEncoding, &bad);
  return true;
}

}  // namespace

bool cutUtf8(const std::string& utf8, const WordVisitor& word,
             const std::function<void()>& lineEnd) {
  std::string gbk;
  std::vector<int32_t> origin;
  return eachLine(utf8, [&](const std::string& line) {
    gbk.clear();
    origin.clear();
    nlpe::utf8ToGbk(line.data(), line.size(), &gbk, &origin);
    bool ok = eachWord(gbk, [&](size_t start, size_t end) {
      word(line, static_cast<size_t>(origin[start]),
           static_cast<size_t>(origin[end] - origin[start]));
    });
    lineEnd();
    return ok;
  });
}

int runSegment(const Options& options, OutputState* output) {
  // Opening an engine loads the segmenter's dictionary from the command's
  // folder; the engine itself goes unused.
  std::string error;
  Engine engine;
  if (!setUpSegmenter(options, true, &error) || !(engine = openEngine(&error))) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 3;
  }
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) inputs.push_back("-");
  int status = 0;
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
      std::fprintf(stderr, "velmora: %s: %s\n", name.c_str(), error.c_str());
      status = 1;
      continue;
    }
    // The output stopped (its reader went away, or a write failed, which
    // the caller reports): nothing more to do.
    if (!writeOutput(converted.data(), converted.size(), false, output)) break;
  }
  return status;
}

}  // namespace velmora_cli
