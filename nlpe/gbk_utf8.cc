#include "nlpe/gbk_utf8.h"

#include <algorithm>

#include "gbk_table.inc"
#include "nlpe/gbk.h"

namespace nlpe {

namespace {

// Unicode -> GBK index, sorted by code point, built once.
struct Reverse {
  std::vector<uint32_t> keys;  // code point << 16 | GBK index
  Reverse() {
    for (int i = 0; i < kCharCount; i++) {
      if (kGbkToUnicode[i] != 0) keys.push_back(uint32_t(kGbkToUnicode[i]) << 16 | uint32_t(i));
    }
    std::sort(keys.begin(), keys.end());
  }
};

int findGbk(uint32_t cp) {
  static const Reverse reverse;
  if (cp > 0xFFFF) return -1;
  auto it = std::lower_bound(reverse.keys.begin(), reverse.keys.end(), cp << 16);
  if (it == reverse.keys.end() || (*it >> 16) != cp) return -1;
  return static_cast<int>(*it & 0xFFFF);
}

// Decodes one UTF-8 character at p[0..n); returns its length, or 0 when
// the bytes are not valid UTF-8.
int decodeUtf8(const unsigned char* p, size_t n, uint32_t* cp) {
  unsigned char c = p[0];
  int len;
  uint32_t v;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    v = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    v = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    v = c & 0x07;
  } else {
    return 0;
  }
  if (n < size_t(len)) return 0;
  for (int k = 1; k < len; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[k] & 0x3F);
  }
  static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

}  // namespace

void utf8ToGbk(const char* utf8, size_t size, std::string* gbk, std::vector<int32_t>* origin) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t i = 0;
  while (i < size) {
    uint32_t cp;
    int len = decodeUtf8(p + i, size - i, &cp);
    int32_t at = static_cast<int32_t>(i);
    if (len == 0) {
      len = 1;
      cp = '?';
    }
    if (cp == 0) cp = '?';
    if (cp < 0x80) {
      gbk->push_back(static_cast<char>(cp));
      origin->push_back(at);
    } else {
      int idx = findGbk(cp);
      if (idx < 0) {
        gbk->push_back('?');
        origin->push_back(at);
      } else {
        gbk->push_back(static_cast<char>(0x81 + idx / 191));
        gbk->push_back(static_cast<char>(0x40 + idx % 191));
        origin->push_back(at);
        origin->push_back(at);
      }
    }
    i += len;
  }
  origin->push_back(static_cast<int32_t>(size));
}

}  // namespace nlpe
