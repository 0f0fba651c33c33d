// Line-break removal and the conclusion shortcut: when the document has a
// conclusion section of at most 1024 bytes, that section is the summary.
#include "summary/conclusion.h"

#include <cstring>

#include "summary/summary_rules.h"

namespace velmora {

int32_t removeLineBreaks(char* text, int32_t length, int32_t* removedAt) {
  if (text == nullptr || length < 1) return 0;
  // Nothing moves before the first line break, so the copy starts there.
  size_t bytes = static_cast<size_t>(length);
  const void* cr = std::memchr(text, '\r', bytes);
  const void* lf = std::memchr(text, '\n', bytes);
  const char* first =
      static_cast<const char*>(cr == nullptr || (lf != nullptr && lf < cr) ? lf : cr);
  int32_t write = first == nullptr ? length : static_cast<int32_t>(first - text);
  int32_t removed = 0;
  for (int32_t read = write; read < length; read++) {
    char c = text[read];
    if (c != '\r' && c != '\n') {
      text[write++] = c;
    } else {
      if (removedAt != nullptr) removedAt[removed] = write;
      removed++;
    }
  }
  text[write] = '\0';
  return removed;
}

int32_t countLineBreaks(const char* text, int32_t length) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; i++) {
    if (text[i] == '\r' || text[i] == '\n') count++;
  }
  return count;
}

namespace {

// Every heading and lead holds the bytes of 结 or of 讨, so the phrases
// need be tried only where one of those two pairs stands, and those places
// are found with memchr instead of one search of the whole text per phrase.
constexpr char kAnchors[2][2] = {{'\xBD', '\xE1'},   // 结
                                 {'\xCC', '\xD6'}};  // 讨

constexpr bool isAnchor(char first, char second) {
  for (const char* pair : kAnchors) {
    if (first == pair[0] && second == pair[1]) return true;
  }
  return false;
}

// Where the first anchor pair starts in `phrase`, or -1.
constexpr int32_t anchorOffset(const Phrase& phrase) {
  for (int32_t k = 0; k + 1 < phrase.length; k++) {
    if (isAnchor(phrase.bytes[k], phrase.bytes[k + 1])) return k;
  }
  return -1;
}

// Each phrase's anchor offset, worked out once at compile time.
template <size_t N>
struct AnchorOffsets {
  int32_t at[N];
};

template <size_t N>
constexpr AnchorOffsets<N> anchorOffsets(const Phrase (&phrases)[N]) {
  AnchorOffsets<N> offsets{};
  for (size_t j = 0; j < N; j++) offsets.at[j] = anchorOffset(phrases[j]);
  return offsets;
}

template <size_t N>
constexpr bool allAnchored(const AnchorOffsets<N>& offsets) {
  for (int32_t offset : offsets.at) {
    if (offset < 0) return false;
  }
  return true;
}

constexpr auto kHeadingAnchors = anchorOffsets(kConclusionHeadings);
constexpr auto kLeadAnchors = anchorOffsets(kConclusionLeads);
static_assert(allAnchored(kHeadingAnchors) && allAnchored(kLeadAnchors),
              "the conclusion search finds only phrases that hold 结 or 讨");

const size_t kHeadingCount = sizeof(kConclusionHeadings) / sizeof(kConclusionHeadings[0]);
const size_t kLeadCount = sizeof(kConclusionLeads) / sizeof(kConclusionLeads[0]);

// Records in first[j] the first place phrase j occurs in the `length` bytes
// at `text`, when the anchor pair at `at` is where phrase j holds its anchor.
template <size_t N>
void matchAt(const char* text, size_t length, size_t at, const Phrase (&phrases)[N],
             const AnchorOffsets<N>& anchors, const char* (&first)[N]) {
  for (size_t j = 0; j < N; j++) {
    if (first[j] != nullptr) continue;
    size_t k = static_cast<size_t>(anchors.at[j]);
    if (phrases[j].bytes[k] != text[at]) continue;  // anchored on the other pair
    size_t bytes = static_cast<size_t>(phrases[j].length);
    if (at < k || at - k + bytes > length) continue;
    if (std::memcmp(text + at - k, phrases[j].bytes, bytes) == 0) first[j] = text + at - k;
  }
}

}  // namespace

int32_t conclusionExtract(const char* text, size_t textLength, const char** extractAt) {
  // The first heading of the list that occurs anywhere decides, at its first
  // place; only when none occurs, the first lead that does. The places of
  // each pair come in text order, and every phrase is tried at the places
  // of its own pair, so its first match is its first place.
  const char* firstHeading[kHeadingCount] = {};
  const char* firstLead[kLeadCount] = {};
  const char* end = text + textLength;
  for (const char* pair : kAnchors) {
    const char* at = static_cast<const char*>(std::memchr(text, pair[0], textLength));
    while (at != nullptr && at + 1 < end) {
      if (at[1] == pair[1]) {
        size_t offset = static_cast<size_t>(at - text);
        matchAt(text, textLength, offset, kConclusionHeadings, kHeadingAnchors, firstHeading);
        matchAt(text, textLength, offset, kConclusionLeads, kLeadAnchors, firstLead);
      }
      // The first heading decides wherever it stands: nothing else matters.
      if (firstHeading[0] != nullptr) break;
      at =
          static_cast<const char*>(std::memchr(at + 1, pair[0], static_cast<size_t>(end - at - 1)));
    }
    if (firstHeading[0] != nullptr) break;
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
  *extractAt = extract;
  return static_cast<int32_t>(length);
}

int32_t placeConclusion(const char* extract, int32_t length, char* output, int32_t capacity) {
  if (capacity < 1 || static_cast<int64_t>(length) + 1 > capacity) return -1;
  // The output may overlap the text (a host summarizing in place).
  std::memmove(output, extract, static_cast<size_t>(length));
  output[length] = '\0';
  return length;
}

int32_t findConclusion(const char* text, char* output, int32_t capacity) {
  const char* extract = nullptr;
  int32_t length = conclusionExtract(text, std::strlen(text), &extract);
  if (length < 0) return -1;
  return placeConclusion(extract, length, output, capacity);
}

}  // namespace velmora
