// Line breaks and the conclusion shortcut: a document's CR and LF bytes go
// before anything reads it, and when it has a conclusion section of at most
// kMaxExtract bytes, that section is the summary.
#ifndef VELMORA_SUMMARY_CONCLUSION_H_
#define VELMORA_SUMMARY_CONCLUSION_H_

#include <cstddef>
#include <cstdint>

namespace velmora {

// Removes every CR and LF among the first `length` bytes, in place, and
// terminates the shortened text. With `removedAt` (room for every CR and
// LF byte), also records where each removed byte stood: removed byte i
// stood right before the byte at removedAt[i] of the shortened text.
// Returns the number removed.
int32_t removeLineBreaks(char* text, int32_t length, int32_t* removedAt = nullptr);
// The CR and LF bytes among the first `length` bytes.
int32_t countLineBreaks(const char* text, int32_t length);

// The text after the first conclusion heading (or lead phrase) of the
// `textLength` bytes at `text`: where it starts in *extract, and its
// length; -1 when there is none or it is longer than kMaxExtract bytes.
int32_t conclusionExtract(const char* text, size_t textLength, const char** extract);
// Copies the `length` bytes of an extract to `output` when they fit
// `capacity` with their NUL, and returns the length; -1 when they do not:
// such an extract is no shortcut, and the ordinary summary, which honours
// the capacity, is built instead. The output may overlap the extract.
int32_t placeConclusion(const char* extract, int32_t length, char* output, int32_t capacity);
// Both: the extract of `text`, copied to `output`; its length, or -1 when
// there is none, it is too long, or it does not fit.
int32_t findConclusion(const char* text, char* output, int32_t capacity);

}  // namespace velmora

#endif  // VELMORA_SUMMARY_CONCLUSION_H_
