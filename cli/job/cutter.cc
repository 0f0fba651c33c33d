#include "cli/job/cutter.h"

#include <vector>

#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

namespace {

// Cuts one GBK line in `style` and calls word(start, end, first, last, tag)
// for each token: its byte range, its place in characters and its tag,
// blank tokens included, as jieba and nlpe-cut give them. False when the
// segmenter fails.
template <typename Word>
bool eachWord(const std::string& line, const CutStyle& style, std::vector<NLPE_Token>* tokens,
              std::vector<int32_t>* chars, Word word) {
  const int32_t size = static_cast<int32_t>(line.size());
  if (size == 0) return true;
  const int32_t mode = style.mode == CutMode::kSearch ? NLPE_MODE_SEARCH
                       : style.mode == CutMode::kAll  ? NLPE_MODE_ALL
                                                      : NLPE_MODE_DEFAULT;
  if (tokens->size() < line.size() + 1) tokens->resize(line.size() + 1);
  int32_t count;
  for (;;) {
    const int32_t capacity = static_cast<int32_t>(tokens->size());
    count = NLPE_Cut(line.data(), size, mode, style.tags ? 1 : 0, tokens->data(), capacity);
    if (count < 0) return false;
    if (count <= capacity) break;
    tokens->resize(static_cast<size_t>(count));  // more tokens than room
  }
  // The characters before each byte: a GBK pair counts one, any other byte
  // one (a character GBK lacks stands as one byte in a UTF-8 line's form).
  chars->assign(line.size() + 1, 0);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(line.data());
  int32_t n = 0;
  for (int32_t i = 0; i < size;) {
    int len = 1;
    if (p[i] != 0 && i + 1 < size) nlpe::classify(p + i, &len);
    for (int k = 0; k < len; k++) (*chars)[static_cast<size_t>(i + k)] = n;
    i += len;
    n++;
    (*chars)[static_cast<size_t>(i)] = n;
  }
  for (int32_t i = 0; i < count; i++) {
    const NLPE_Token& t = (*tokens)[static_cast<size_t>(i)];
    if (t.start < 0 || t.end <= t.start || t.end > size) return false;  // not a valid cut
    word(static_cast<size_t>(t.start), static_cast<size_t>(t.end),
         (*chars)[static_cast<size_t>(t.start)], (*chars)[static_cast<size_t>(t.end)], t.tag);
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

bool cutUtf8(const std::string& utf8, const CutStyle& style, const CutVisitor& word,
             const std::function<void()>& lineEnd) {
  std::string gbk;
  std::vector<int32_t> origin, chars;
  std::vector<NLPE_Token> tokens;
  return eachLine(utf8, [&](const std::string& line) {
    gbk.clear();
    origin.clear();
    nlpe::utf8ToGbk(line.data(), line.size(), &gbk, &origin);
    bool ok = eachWord(gbk, style, &tokens, &chars,
                       [&](size_t start, size_t end, int32_t first, int32_t last, const char* tag) {
                         CutWord w;
                         w.start = static_cast<size_t>(origin[start]);
                         w.size = static_cast<size_t>(origin[end] - origin[start]);
                         w.first = first;
                         w.end = last;
                         w.tag = tag;
                         word(line, w);
                       });
    lineEnd();
    return ok;
  });
}

bool cutGbk(const std::string& gbk, const CutStyle& style, const CutVisitor& word,
            const std::function<void()>& lineEnd) {
  std::vector<int32_t> chars;
  std::vector<NLPE_Token> tokens;
  return eachLine(gbk, [&](const std::string& line) {
    bool ok = eachWord(line, style, &tokens, &chars,
                       [&](size_t start, size_t end, int32_t first, int32_t last, const char* tag) {
                         CutWord w;
                         w.start = start;
                         w.size = end - start;
                         w.first = first;
                         w.end = last;
                         w.tag = tag;
                         word(line, w);
                       });
    lineEnd();
    return ok;
  });
}

bool cutUtf8(const std::string& utf8, const WordVisitor& word,
             const std::function<void()>& lineEnd) {
  return cutUtf8(
      utf8, CutStyle(),
      [&](const std::string& line, const CutWord& w) { word(line, w.start, w.size); }, lineEnd);
}

}  // namespace velmora_cli
