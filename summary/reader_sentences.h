// The reader's sentences: a GBK text cut where a reader sees sentences end,
// at 。！？…, at the full-width and ASCII forms where they cannot be a
// decimal point or an abbreviation, and at line breaks and paragraph
// indents, with the closing quotes and brackets that follow an end mark.
// A short line without an end mark is a heading: no sentence, but its words
// count as a title's. The exact mode's rules (summary_rules.h) are not used
// here, and this cut never changes them.
#ifndef VELMORA_SUMMARY_READER_SENTENCES_H_
#define VELMORA_SUMMARY_READER_SENTENCES_H_

#include <cstdint>

namespace velmora {

// A line without an end mark of at most this many bytes (30 characters) is a
// heading; a longer one is a sentence cut short.
inline constexpr int32_t kMaxHeadingLength = 60;
// A longer run without an end mark is cut after its last clause mark (or
// space, or else character) that keeps a piece within this many bytes: the
// summary copies no longer sentence, as in the exact mode.
inline constexpr int32_t kMaxReaderSentence = 1023;

// One piece of the cut: [start, end) holds its characters, without the
// spaces before and after them.
struct ReaderSpan {
  int32_t start;
  int32_t end;
  int32_t line;    // its line (or paragraph), counted from 0
  bool heading;    // a short line without an end mark: never a sentence
  bool opensLine;  // the first piece of its line
};

// Cuts the `length` bytes at `text` into at most `capacity` spans, in text
// order, and returns how many it wrote. Pieces of spaces and marks alone are
// left out. When no piece is a sentence, the headings are: a document of
// short lines is its own summary.
int32_t cutReaderSentences(const char* text, int32_t length, ReaderSpan* spans, int32_t capacity);

}  // namespace velmora

#endif  // VELMORA_SUMMARY_READER_SENTENCES_H_
