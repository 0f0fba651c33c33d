// The one cut of text into words, shared by the segment command and the
// service's /v1/segment: the segmenter's words of each line, through
// nlpe/nlpe.h (NLPE_Cut on the loaded dictionary).
#ifndef VELMORA_CLI_JOB_CUTTER_H_
#define VELMORA_CLI_JOB_CUTTER_H_

#include <stdint.h>

#include <cstddef>
#include <functional>
#include <string>

namespace velmora_cli {

// The segmenter's modes: the words of HS_Word_Sect, or jieba's search and
// full modes, whose words overlap.
enum class CutMode { kDefault, kSearch, kAll };

// How lines are cut: the mode, and whether each word gets its jieba
// part-of-speech tag.
struct CutStyle {
  CutMode mode = CutMode::kDefault;
  bool tags = false;
};

// One word of a line: `size` bytes from `start` of the line as handed back,
// its place in the line in characters (`first` up to `end`), and its tag
// ("" unless asked for).
struct CutWord {
  size_t start = 0;
  size_t size = 0;
  int32_t first = 0;
  int32_t end = 0;
  const char* tag = "";
};
using CutVisitor = std::function<void(const std::string& line, const CutWord& word)>;

// Each line of UTF-8 text (without its '\n' and a '\r' before it; nothing
// after a final '\n') is cut in GBK and every word handed back as its own
// UTF-8 bytes, blank tokens included, so a character GBK lacks (an emoji)
// passes through as one token; a character counts one however many bytes
// it has. `word` gets each word of a line in the segmenter's order,
// `lineEnd` the end of each line. False when the segmenter fails.
bool cutUtf8(const std::string& utf8, const CutStyle& style, const CutVisitor& word,
             const std::function<void()>& lineEnd);

// The same for GBK text, each word handed back as its GBK bytes.
bool cutGbk(const std::string& gbk, const CutStyle& style, const CutVisitor& word,
            const std::function<void()>& lineEnd);

// cutUtf8 in the default mode without tags, each word as its place in its
// line.
using WordVisitor = std::function<void(const std::string& line, size_t start, size_t size)>;
bool cutUtf8(const std::string& utf8, const WordVisitor& word,
             const std::function<void()>& lineEnd);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_CUTTER_H_
