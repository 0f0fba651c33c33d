#include "nlpe/gbk_utf8.h"

#include <algorithm>

#include "gbk_table.inc"
#include "nlpe/gbk.h"
#include "util/utf8.h"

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

}  // namespace

int gbkIndexOf(uint32_t cp) {
  static const Reverse reverse;
  if (cp > 0xFFFF) return -1;
  auto it = std::lower_bound(reverse.keys.begin(), reverse.keys.end(), cp << 16);
  if (it == reverse.keys.end() || (*it >> 16) != cp) return -1;
  return static_cast<int>(*it & 0xFFFF);
}

uint32_t unicodeOfGbkIndex(int index) {
  return index >= 0 && index < kCharCount ? kGbkToUnicode[index] : 0;
}

void utf8ToGbk(const char* utf8, size_t size, std::string* gbk, std::vector<int32_t>* origin) {
  size_t i = 0;
  while (i < size) {
    uint32_t cp = 0;
    size_t len = util::decodeUtf8(utf8 + i, size - i, &cp);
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
      int idx = gbkIndexOf(cp);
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
