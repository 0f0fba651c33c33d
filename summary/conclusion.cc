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

namespace {

// Every heading and lead holds the bytes of 结 or of 讨, so one walk over
// the text that stops only at those two pairs finds every phrase, instead of
// one search of the whole text per phrase.
constexpr bool isAnchor(char first, char second) {
  return (first == '\xBD' && second == '\xE1') ||  // 结
         (first == '\xCC' && second == '\xD6');    // 讨
}

// Where the first anchor pair starts in `phrase`, or -1.
constexpr int32_t anchorOffset(const Phrase& phrase) {
  for (int32_t k = 0; k + 1 < phrase.length; k++) {
    if (isAnchor(phrase.bytes[k], phrase.bytes[k + 1])) return k;
  }
  return -1;
}

template <size_t N>
constexpr bool allAnchored(const Phrase (&phrases)[N]) {
  for (const Phrase& phrase : phrases) {
    if (anchorOffset(phrase) < 0) return false;
  }
  return true;
}
static_assert(allAnchored(kConclusionHeadings) && allAnchored(kConclusionLeads),
              "the conclusion search finds only phrases that hold 结 or 讨");

const size_t kHeadingCount = sizeof(kConclusionHeadings) / sizeof(kConclusionHeadings[0]);
const size_t kLeadCount = sizeof(kConclusionLeads) / sizeof(kConclusionLeads[0]);

// Records in first[j] the first place phrase j occurs in the `length` bytes
// at `text`, when the anchor pair at `at` is where phrase j holds its anchor.
template <size_t N>
void matchAt(const char* text, size_t length, size_t at, const Phrase (&phrases)[N],
             const char* (&first)[N]) {
  for (size_t j = 0; j < N; j++) {
    if (first[j] != nullptr) continue;
    size_t k = static_cast<size_t>(anchorOffset(phrases[j]));
    size_t bytes = static_cast<size_t>(phrases[j].length);
    if (at < k || at - k + bytes > length) continue;
    if (std::memcmp(text + at - k, phrases[j].bytes, bytes) == 0) first[j] = text + at - k;
  }
}

}  // namespace

int32_t SummaryEngine::findConclusion(const char* text, char* output, int32_t capacity) {
  // The first heading of the list that occurs anywhere decides, at its first
  // place; only when none occurs, the first lead that does. Anchors come in
  // text order, so the first match of each phrase is its first place.
  const size_t textLength = std::strlen(text);
  const char* firstHeading[kHeadingCount] = {};
  const char* firstLead[kLeadCount] = {};
  for (size_t at = 0; at + 1 < textLength; at++) {
    if (!isAnchor(text[at], text[at + 1])) continue;
    matchAt(text, textLength, at, kConclusionHeadings, firstHeading);
    matchAt(text, textLength, at, kConclusionLeads, firstLead);
    if (firstHeading[0] != nullptr) break;  // nothing can come before it
  }
  const char* extract = nullptr;
  for (size_t j = 0; j < kHeadingCount && extract == nullptr; j++) {
    if (firstHeading[j] != nullptr) extract = firstHeading[j] + kConclusionHeadings[j].length;
  }
  for (size_t j = 0; j < kLeadCount && extract == nullptr; j++) {
    if (firstLead[j] != nullptr) extract = firstLead[j] + kLeadHeadingLength;
  }
  if (extract == nullptr) return -1;
  size_t length = textLength - static_cast<size_t>(extract - text);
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
