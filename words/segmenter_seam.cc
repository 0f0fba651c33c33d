#include "words/segmenter_seam.h"

#include <algorithm>

#include "nlpe/nlpe.h"

namespace velmora {

bool segmentText(const Segmenter& segmenter, const char* text, int32_t* boundaries,
                 int32_t entryCount, uint16_t* tagBuffer) {
  int32_t result;
  if (segmenter.function != nullptr) {
    result = segmenter.function(segmenter.context, text, boundaries, entryCount, tagBuffer);
  } else {
    result = nlpe::wordSect(text, boundaries, entryCount, tagBuffer);
  }
  // Only the lowest byte of the library's result carries the verdict.
  return (result & 0xFF) != 0;
}

void fillTags(uint16_t* tagBuffer, size_t count) {
  std::fill(tagBuffer, tagBuffer + count, nlpe::kTagFill);
}

bool loadDictionary(const char* directory) { return (nlpe::dictInit(directory) & 0xFF) != 0; }

}  // namespace velmora
