// Structured-data intake: words of short texts that belong with the document
// enter the word table with the text's weight before the document is counted.
#include <cstring>

#include "words/tokens.h"
#include "words/word_table.h"

namespace velmora {

void WordTable::addStructuredWords(const Segmenter& segmenter, const char* text, int32_t weight) {
  if (text == nullptr) return;
  size_t measured = std::strlen(text);
  if (measured <= 1) return;
  // A text too long for a signed 32-bit entry count cannot be segmented.
  if (measured > 0x7FFFFFFFu / sizeof(int32_t)) return;
  int32_t length = static_cast<int32_t>(measured);

  int32_t* boundaries =
      static_cast<int32_t*>(heapAlloc(heap_, sizeof(int32_t) * static_cast<size_t>(length), true));
  uint16_t* tagBuffer = static_cast<uint16_t*>(
      heapAlloc(heap_, sizeof(uint16_t) * static_cast<size_t>(length), false));
  if (boundaries == nullptr || tagBuffer == nullptr) {
    heapFree(heap_, boundaries);
    heapFree(heap_, tagBuffer);
    return;
  }
  fillTags(tagBuffer, static_cast<size_t>(length));

  // The entry count is the text length itself (a document passes length + 1).
  if (segmentText(segmenter, text, boundaries, length, tagBuffer)) {
    char word[kMaxWordLength + 1];
    TokenWalk walk(boundaries, length);
    while (walk.nextWord()) {
      copyToken(text, walk.start, walk.length(), word);
      int32_t slot;
      if (addWord(word, weight, &slot) != kNewWord) continue;
      if (structWordCount_ < 0x7FFFFFFF) structWordCount_++;
      if (structWordCount_ > kStructWordLimit) break;
    }
  }
  heapFree(heap_, tagBuffer);
  heapFree(heap_, boundaries);
}

}  // namespace velmora
