// Line-break removal and the conclusion shortcut: when the document has a
// conclusion section of at most 1024 bytes, that section is the summary.
#include <cstring>

#include "engine/summary_engine.h"
#include "engine/summary_rules.h"

namespace velmora {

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
