// The segmenter seam: the library's one way to the segmentation library.
//
// The passes call segmentText(), which goes to NLPE's HS_Word_Sect unless a
// test has put its own function in place. A segmenter fills `boundaries` with
// token end offsets (at most `entryCount` entries; the first 0 ends the list)
// and returns nonzero in its lowest byte on success.
#ifndef VELMORA_WORDS_SEGMENTER_SEAM_H_
#define VELMORA_WORDS_SEGMENTER_SEAM_H_

#include <cstddef>
#include <cstdint>

namespace velmora {

typedef int32_t (*SegmentFunction)(void* context, const char* text, int32_t* boundaries,
                                   int32_t entryCount, uint16_t* tagBuffer);

struct Segmenter {
  SegmentFunction function;  // null: the segmentation library
  void* context;             // handed to `function` unchanged
};

// Segments `text` with the constants the library expects. True on success.
bool segmentText(const Segmenter& segmenter, const char* text, int32_t* boundaries,
                 int32_t entryCount, uint16_t* tagBuffer);

// Fills the first `count` entries of a tag buffer as the segmenter expects
// them before a cut.
void fillTags(uint16_t* tagBuffer, size_t count);

// End offset of token `index`; token -1 ends at 0, so token 0 starts at 0.
inline int32_t boundaryAt(const int32_t* boundaries, int32_t index) {
  return index < 0 ? 0 : boundaries[index];
}

// A token's part-of-speech tag as jieba writes it ("n", "vn", "nrfg"),
// NUL-terminated; "" for none.
inline constexpr int32_t kPosTagSize = 8;
struct PosTag {
  char name[kPosTagSize];
};

// One token of a tagged cut: the bytes [start, end) of the text, its tag.
struct TaggedToken {
  int32_t start;
  int32_t end;
  PosTag tag;
};

// Cuts `length` bytes of `text` as the segmentation library's default cut
// (always the library's: a test's segmenter cuts without tags), each token
// with jieba's tag, into `tokens` (room for `capacity`). Returns
// the number of tokens, which is at most `length` (when it exceeds
// `capacity` only `capacity` were written), or -1 on failure.
int32_t segmentTagged(const char* text, int32_t length, TaggedToken* tokens, int32_t capacity);

// Loads the segmentation dictionary from `directory`. True on success.
bool loadDictionary(const char* directory);

}  // namespace velmora

#endif  // VELMORA_WORDS_SEGMENTER_SEAM_H_
