// Line-break removal and the conclusion shortcut: when the document has a
// conclusion section of at most 1024 bytes, that section is the summary.
#include <cstring>

#include "engine/summary_engine.h"

namespace velmora {

namespace {

const int32_t kMaxExtract = 1024;

struct Phrase {
  const char* bytes;
  int32_t length;
};

// Conclusion headings, tried in this order; the first that occurs decides.
const Phrase kConclusionHeadings[] = {
    {"\xBD\xE1\xC2\xDB\xD3\xEB\xCC\xD6\xC2\xDB", 10},  // 结论与讨论
    {"\xBD\xE1\xC2\xDB\xBA\xCD\xCC\xD6\xC2\xDB", 10},  // 结论和讨论
    {"\xBD\xE1\xC2\xDB\xD3\xEB\xBD\xA8\xD2\xE9", 10},  // 结论与建议
    {"\xBD\xE1\xC2\xDB\xBA\xCD\xBD\xA8\xD2\xE9", 10},  // 结论和建议
    {"\xBD\xE1\xA1\xA1\xC2\xDB", 6},                   // 结(ideographic space)论
    {"\xBD\xE1\xCA\xF8\xD3\xEF", 6},                   // 结束语
    {"\xBD\xE1\xA1\xA1\xD3\xEF", 6},                   // 结(ideographic space)语
    {"\xA1\xA1\xBD\xE1\xC2\xDB", 6},                   // (ideographic space)结论
    {"\xA1\xA2\xBD\xE1\xC2\xDB", 6},                   // 、结论
    {"\xCC\xD6\xA1\xA1\xC2\xDB", 6},                   // 讨(ideographic space)论
    {"\xA1\xA1\xCC\xD6\xC2\xDB", 6},                   // (ideographic space)讨论
    {"\xA1\xA1\xBD\xE1\xD3\xEF", 6},                   // (ideographic space)结语
    {"\xA1\xA2\xBD\xE1\xD3\xEF", 6},                   // 、结语
    {"\xA1\xA1\xD6\xF7\xD2\xAA\xBD\xE1\xC2\xDB", 10},  // (ideographic space)主要结论
    {"\xD0\xA1\xBD\xE1\xD3\xEB\xCC\xD6\xC2\xDB", 10},  // 小结与讨论
    {"\xD0\xA1\xBD\xE1\xBA\xCD\xCC\xD6\xC2\xDB", 10},  // 小结和讨论
    {"\xD0\xA1\xBD\xE1\xD3\xEB\xBD\xA8\xD2\xE9", 10},  // 小结与建议
    {"\xD0\xA1\xBD\xE1\xBA\xCD\xBD\xA8\xD2\xE9", 10},  // 小结和建议
    {"\xA1\xA1\xD0\xA1\xBD\xE1", 6},                   // (ideographic space)小结
    {"\xA1\xA2\xD0\xA1\xBD\xE1", 6},                   // 、小结
    {"\x2E\xBD\xE1\xC2\xDB", 5},                       // .结论
    {"\xA3\xAE\xBD\xE1\xC2\xDB", 6},                   // ．结论
    {"\xA3\xAE\xBD\xE1\xD3\xEF", 6},                   // ．结语
    {"\x2E\xBD\xE1\xD3\xEF", 5},                       // .结语
    {"\xA3\xAE\xD0\xA1\xBD\xE1", 6},                   // ．小结
    {"\x2E\xD0\xA1\xBD\xE1", 5},                       // .小结
};

// A heading word (4 bytes) followed by a lead word; the extract starts at the
// lead word.
const Phrase kConclusionLeads[] = {
    {"\xBD\xE1\xC2\xDB\xB1\xBE\xCE\xC4", 8},  // 结论本文
    {"\xD7\xDC\xBD\xE1\xB1\xBE\xCE\xC4", 8},  // 总结本文
    {"\xBD\xE1\xC2\xDB\xCE\xD2\xC3\xC7", 8},  // 结论我们
    {"\xBD\xE1\xD3\xEF\xB1\xBE\xCE\xC4", 8},  // 结语本文
    {"\xBD\xE1\xD3\xEF\xCE\xD2\xC3\xC7", 8},  // 结语我们
    {"\xD0\xA1\xBD\xE1\xB1\xBE\xCE\xC4", 8},  // 小结本文
    {"\xD0\xA1\xBD\xE1\xCE\xD2\xC3\xC7", 8},  // 小结我们
};
const int32_t kLeadHeadingLength = 4;

}  // namespace

void SummaryEngine::removeLineBreaks(char* text, int32_t length) {
  if (text == nullptr || length < 1) return;
  // Nothing moves before the first line break, so the copy starts there.
  size_t bytes = static_cast<size_t>(length);
  const void* cr = std::memchr(text, '\r', bytes);
  const void* lf = std::memchr(text, '\n', bytes);
  const char* first =
      static_cast<const char*>(cr == nullptr || (lf != nullptr && lf < cr) ? lf : cr);
  int32_t write = first == nullptr ? length : static_cast<int32_t>(first - text);
  for (int32_t read = write; read < length; read++) {
    char c = text[read];
    if (c != '\r' && c != '\n') text[write++] = c;
  }
  text[write] = '\0';
}

int32_t SummaryEngine::findConclusion(const char* text, char* output, int32_t capacity) {
  const char* extract = nullptr;
  for (const Phrase& heading : kConclusionHeadings) {
    const char* found = std::strstr(text, heading.bytes);
    if (found != nullptr) {
      extract = found + heading.length;
      break;
    }
  }
  if (extract == nullptr) {
    for (const Phrase& lead : kConclusionLeads) {
      const char* found = std::strstr(text, lead.bytes);
      if (found != nullptr) {
        extract = found + kLeadHeadingLength;
        break;
      }
    }
  }
  if (extract == nullptr) return -1;
  size_t length = std::strlen(extract);
  if (length > static_cast<size_t>(kMaxExtract)) return -1;
  // An extract that does not fit with its NUL is no shortcut: the ordinary
  // summary, which honours the capacity, is built instead.
  if (capacity < 1 || length + 1 > static_cast<size_t>(capacity)) return -1;
  // The output may overlap the text (a host summarizing in place).
  std::memmove(output, extract, length);
  output[length] = '\0';
  return static_cast<int32_t>(length);
}

}  // namespace velmora
