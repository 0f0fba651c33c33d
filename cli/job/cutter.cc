#include "cli/job/cutter.h"

#include <stdint.h>

#include <vector>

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

bool cutGbk(const std::string& gbk, const WordVisitor& word, const std::function<void()>& lineEnd) {
  return eachLine(gbk, [&](const std::string& line) {
    bool ok = eachWord(line, [&](size_t start, size_t end) { word(line, start, end - start); });
    lineEnd();
    return ok;
  });
}

}  // namespace velmora_cli
