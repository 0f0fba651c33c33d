// Byte-level GBK classification shared by the segmenter and nlpe-cut.
//
// A double-byte GBK character is a lead byte 0x81..0xFE followed by a trail
// byte 0x40..0xFE. It is identified by its index
//   (lead - 0x81) * 191 + (trail - 0x40),   0 <= index < kCharCount.
// Anything else with the high bit set (0x80, 0xFF, a lead byte before a bad
// trail byte or the NUL) is an invalid byte and stands alone.
#ifndef NLPE_GBK_H_
#define NLPE_GBK_H_

#include <stdint.h>

namespace nlpe {

constexpr int kCharCount = 126 * 191;

enum CharClass {
  kClassAscii = 0,    // a single byte below 0x80
  kClassInvalid,      // a byte that starts no GBK character
  kClassChinese,      // a Chinese character (also the circle zeros)
  kClassWideDigit,    // full-width 0..9 (A3 B0..A3 B9)
  kClassWideLetter,   // full-width A..Z, a..z
  kClassWidePoint,    // full-width full stop (A3 AE)
  kClassWideSpace,    // ideographic space (A1 A1)
  kClassPunctuation,  // rows A1 and A3: punctuation and ASCII-like symbols
  kClassSymbol,       // rows A2, A4..A9: numbered signs, kana, Greek, boxes
};

inline bool isLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
inline bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE; }

inline int charIndex(unsigned char lead, unsigned char trail) {
  return (lead - 0x81) * 191 + (trail - 0x40);
}

// Class of the valid double-byte character lead/trail.
inline CharClass classifyPair(unsigned char lead, unsigned char trail) {
  // Trail 0x7F pairs with its lead as callers expect, but no GBK character
  // uses it: keep it out of words.
  if (trail == 0x7F) return kClassSymbol;
  if (lead < 0xA1 || lead > 0xA9) return kClassChinese;
  if (lead == 0xA3) {
    if (trail >= 0xB0 && trail <= 0xB9) return kClassWideDigit;
    if ((trail >= 0xC1 && trail <= 0xDA) || (trail >= 0xE1 && trail <= 0xFA))
      return kClassWideLetter;
    if (trail == 0xAE) return kClassWidePoint;
    return kClassPunctuation;
  }
  if (lead == 0xA1) {
    if (trail == 0xA1) return kClassWideSpace;
    if (trail == 0xF0) return kClassChinese;  // "\xA1\xF0" = U+25CB, zero in "\xB6\xFE\xA1\xF0"
    return kClassPunctuation;
  }
  if (lead == 0xA9 && trail == 0x96) return kClassChinese;  // U+3007, ideographic zero
  return kClassSymbol;
}

// Class of the character starting at p (p[0] != 0) and its length in bytes.
inline CharClass classify(const unsigned char* p, int* len) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    return kClassAscii;
  }
  if (isLeadByte(c) && isTrailByte(p[1])) {
    *len = 2;
    return classifyPair(c, p[1]);
  }
  *len = 1;
  return kClassInvalid;
}

// Whether p[0], p[1] are a Chinese character of the common kind: a lead
// byte outside rows A1..A9 and a trail byte classifyPair accepts as
// Chinese (p[1] is read only after a lead byte). A quick first test for scanning runs; the few
// Chinese characters of rows A1 and A9 (the circle zeros) answer false here and are found by
// classify().
inline bool isPlainChinese(const unsigned char* p) {
  const unsigned char lead = p[0];
  if (!isLeadByte(lead) || (lead >= 0xA1 && lead <= 0xA9)) return false;
  const unsigned char trail = p[1];
  return isTrailByte(trail) && trail != 0x7F;
}

inline bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
inline bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace nlpe

#endif  // NLPE_GBK_H_
