// UTF-8 in one place: decoding one character strictly and encoding one code
// point. A header of its own, below every component that reads UTF-8: the
// segmenter's converter, the command and its tests.
#ifndef VELMORA_UTIL_UTF8_H_
#define VELMORA_UTIL_UTF8_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace util {

// Decodes the character at p[0..n) (n > 0) into *code and returns its
// length, 1 to 4; 0 when the bytes do not start a valid character: a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF or
// a sequence cut short by the end.
inline size_t decodeUtf8(const char* text, size_t n, uint32_t* code) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  unsigned char lead = p[0];
  size_t length;
  uint32_t value;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t k = 1; k < length; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    value = value << 6 | (p[k] & 0x3Fu);
  }
  // The smallest value each length may carry: anything less is overlong.
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

// Appends the UTF-8 form of `code` (at most U+10FFFF, not a surrogate).
inline void appendUtf8(uint32_t code, std::string* out) {
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace util

#endif  // VELMORA_UTIL_UTF8_H_
