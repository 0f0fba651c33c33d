// The tokens of a segmented text and the word tokens among them: the one
// walk that counting, structured data and splitting share.
//
// A boundary list holds each token's end offset (token i starts where token
// i - 1 ended, token 0 at 0); the first 0, or the entry count, ends it.
// Entries that give no bytes (negative, or not past the token before) are
// skipped. A word token is 3 to 63 bytes long; its word is its bytes up to
// the first NUL among them.
#ifndef VELMORA_WORDS_TOKENS_H_
#define VELMORA_WORDS_TOKENS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "words/segmenter_seam.h"
#include "words/word_rules.h"

namespace velmora {

class TokenWalk {
 public:
  TokenWalk(const int32_t* boundaries, int32_t entryCount)
      : start(0),
        end(0),
        boundaries_(boundaries),
        entryCount_(entryCount),
        next_(0),
        previous_(0) {}

  // Moves to the next token with bytes; false at the end of the list.
  bool next() {
    // Each token starts at the entry before it, skipped or not; the walk
    // carries that entry instead of reading it again.
    int32_t tokenStart = previous_;
    while (next_ < entryCount_) {
      int32_t tokenEnd = boundaries_[next_++];
      if (tokenEnd == 0) {
        next_ = entryCount_;
        return false;
      }
      if (tokenEnd < 0 || tokenStart < 0 || tokenStart >= tokenEnd) {
        tokenStart = tokenEnd;
        continue;
      }
      start = tokenStart;
      end = tokenEnd;
      previous_ = tokenEnd;
      return true;
    }
    return false;
  }
  // The same, skipping every token that is no word token.
  bool nextWord() {
    while (next()) {
      if (isWordLength(length())) return true;
    }
    return false;
  }

  int32_t length() const { return end - start; }
  // The current token's entry in the boundary list.
  int32_t index() const { return next_ - 1; }
  static bool isWordLength(int32_t length) {
    return length >= kMinWordLength && length <= kMaxWordLength;
  }

  int32_t start;  // the current token's bytes: [start, end)
  int32_t end;

 private:
  const int32_t* boundaries_;
  int32_t entryCount_;
  int32_t next_;
  int32_t previous_;  // the entry before next_ (0 before the first)
};

// Bytes of the token [start, end) before the first NUL among them, for a
// text whose NUL is at `textLength`: a token ending within the text has
// none.
inline int32_t tokenBytes(const char* text, size_t textLength, int32_t start, int32_t end) {
  int32_t length = end - start;
  if (static_cast<size_t>(end) <= textLength) return length;
  const void* nul = std::memchr(text + start, '\0', static_cast<size_t>(length));
  return nul == nullptr ? length
                        : static_cast<int32_t>(static_cast<const char*>(nul) - (text + start));
}

// Copies the `length` bytes at text + start up to the first NUL among them
// into `out` (room for length + 1 bytes) and terminates the copy; returns
// the bytes copied.
inline int32_t copyToken(const char* text, int32_t start, int32_t length, char* out) {
  int32_t n = 0;
  while (n < length && text[start + n] != '\0') {
    out[n] = text[start + n];
    n++;
  }
  out[n] = '\0';
  return n;
}

}  // namespace velmora

#endif  // VELMORA_WORDS_TOKENS_H_
