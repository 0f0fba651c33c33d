/*
 * Routes segmentation to a function installed in a Segmenter or else to the NLPE library, and
 * passes tagged cuts and dictionary loading straight to that library.
 */
#include "words/segmenter_seam.h"

#include <algorithm>
#include <cstddef>

#include "nlpe/nlpe.h"

namespace velmora {

bool segmentText(const Segmenter& segmenter, const char* text, int32_t* boundaries,
                 int32_t entryCount, uint16_t* tagBuffer) {
  int32_t result;
  if (segmenter.function != nullptr) {
    result = segmenter.function(segmenter.context, text, boundaries, entryCount, tagBuffer);
  } else {
    // Without an installed function the library segments, and segmenter.context is not passed on.
    result = nlpe::wordSect(text, boundaries, entryCount, tagBuffer);
  }
  // Only the lowest byte of the library's result carries the verdict.
  return (result & 0xFF) != 0;
}

void fillTags(uint16_t* tagBuffer, size_t count) {
  std::fill(tagBuffer, tagBuffer + count, nlpe::kTagFill);
}

// TaggedToken must match NLPE_Token in size and field offsets so segmentTagged can hand the
// caller's array to NLPE_Cut by reinterpret_cast; a layout change stops the build.
static_assert(sizeof(TaggedToken) == sizeof(NLPE_Token) &&
                  offsetof(TaggedToken, start) == offsetof(NLPE_Token, start) &&
                  offsetof(TaggedToken, end) == offsetof(NLPE_Token, end) &&
                  offsetof(TaggedToken, tag) == offsetof(NLPE_Token, tag),
              "a tagged token is the library's token");

int32_t segmentTagged(const char* text, int32_t length, TaggedToken* tokens, int32_t capacity) {
  return NLPE_Cut(text, length, NLPE_MODE_DEFAULT, 1, reinterpret_cast<NLPE_Token*>(tokens),
                  capacity);
}

bool loadDictionary(const char* directory) { return (nlpe::dictInit(directory) & 0xFF) != 0; }

}  // namespace velmora
