/*
 * Implements the segment command over the nlpe segmenter. Each input is read whole and converted
 * to GBK, then split into lines, and each line is cut into words. The words are written
 * space-separated, one output line per input line, and converted to the output encoding. Segmenter
 * setup and library start must both succeed before any input is read, and stopLibrary runs once
 * after the loop, even when output stops early.
 */
#include "cli/segment.h"

#include <cstdio>
#include <vector>

#include "cli/host.h"
#include "cli/segmenter.h"
#include "cli/summarize.h"
#include "cli/tasks.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

std::vector<std::string> cutLine(const std::string& line) {
  std::vector<std::string> words;
  if (line.empty()) return words;
  // One slot more than the line has bytes: room for an end after every byte plus a terminating
  // zero.
  int32_t count = static_cast<int32_t>(line.size()) + 1;
  std::vector<int32_t> ends(static_cast<size_t>(count), 0);
  std::vector<uint16_t> tags(static_cast<size_t>(count), nlpe::kTagFill);
  if (!nlpe::succeeded(nlpe::wordSect(line.c_str(), ends.data(), count, tags.data()))) return words;
  int32_t start = 0;
  // Ends are cumulative byte offsets and a zero ends the list. For "ab cd" with ends 2, 3, 5 the
  // words are "ab", " " (dropped as blank) and "cd"; a bad end keeps the words before it.
  for (int32_t i = 0; i < count && ends[static_cast<size_t>(i)] != 0; i++) {
    int32_t end = ends[static_cast<size_t>(i)];
    if (end <= start || end > static_cast<int32_t>(line.size())) break;  // not a valid cut
    std::string word = line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    start = end;
    if (word.find_first_not_of(" \t") == std::string::npos) continue;
    words.push_back(word);
  }
  return words;
}

std::vector<std::vector<std::string>> cutLines(const std::string& gbk) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  // A final line break adds no empty line. A blank line in the middle gives an empty word list,
  // written as an empty output line.
  while (start < gbk.size()) {
    size_t end = gbk.find('\n', start);
    if (end == std::string::npos) end = gbk.size();
    std::string line = gbk.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(cutLine(line));
    start = end + 1;
  }
  return lines;
}

int runSegment(const Options& options, OutputState* output) {
  // The library loads the segmenter's dictionary by its own rules (the
  // variable, Windows short names); the engine it builds goes unused.
  std::string error;
  if (!setUpSegmenter(options, true, &error) || !startLibrary(&error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    // Setup failure returns 3 before any input is touched.
    return 3;
  }
  std::vector<std::string> inputs = options.inputs;
  if (inputs.empty()) inputs.push_back("-");
  int status = 0;
  for (const std::string& name : inputs) {
    std::string raw, error;
    // A failed read or conversion sets status 1 and moves on to the next input.
    bool ok = name == "-" ? readStandardInput(&raw, &error) : readWholeFile(name, &raw, &error);
    std::string gbk;
    size_t replaced = 0;
    Encoding used;
    if (ok) ok = toGbk(raw, options.inputEncoding, &gbk, &replaced, &used, &error);
    if (!ok) {
      std::fprintf(stderr, "velmora: %s: %s\n", name.c_str(), error.c_str());
      status = 1;
      continue;
    }
    if (replaced > 0)
      std::fprintf(stderr, "velmora: %s: %zu characters that GBK cannot hold were replaced\n",
                   name.c_str(), replaced);
    std::string out;
    for (const std::vector<std::string>& words : cutLines(gbk)) {
      for (size_t i = 0; i < words.size(); i++) out += (i > 0 ? " " : "") + words[i];
      out += "\n";
    }
    size_t bad = 0;
    std::string converted = fromGbk(out, options.outputEncoding, &bad);
    // The output stopped (its reader went away, or a write failed, which
    // the caller reports): nothing more to do.
    if (!writeOutput(converted.data(), converted.size(), false, output)) break;
  }
  stopLibrary();
  return status;
}

}  // namespace velmora_cli
