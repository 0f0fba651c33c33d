#include "words/segmenter.h"

#include "nlpe/nlpe.h"

namespace velmora {

bool segmentText(const Segmenter& segmenter, const char* text, int32_t* boundaries,
                 int32_t entryCount, uint16_t* tagBuffer) {
  int32_t result;
  if (segmenter.function != nullptr) {
    result = segmenter.function(segmenter.context, text, boundaries, entryCount, tagBuffer);
  } else {
    result = HS_Word_Sect(text, boundaries, entryCount, -1, 1, tagBuffer, 2048, 0);
  }
  // Only the lowest byte of the library's result carries the verdict.
  return (result & 0xFF) != 0;
}

bool loadDictionary(const char* directory) {
  return (Dict_Init(directory, 100, 200, 1048576, 4) & 0xFF) != 0;
}

}  // namespace velmora
