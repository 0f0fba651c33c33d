#include "nlpe/gbk_utf8.h"

#include <algorithm>

#include "gbk_table.inc"
#include "nlpe/gbk.h"
#include "util/utf8.h"

namespace nlpe {

namespace {

// Unicode -> GBK index for every code point of the BMP (kNone where GBK has
// no character), built once: one load per character on the UTF-8 paths.
struct Reverse {
  static constexpr uint16_t kNone = 0xFFFF;
  uint16_t index[0x10000];
  Reverse() {
    std::fill(index, index + 0x10000, kNone);
    // The first pair that maps to a code point wins.
    for (int i = kCharCount - 1; i >= 0; i--) {
      if (kGbkToUnicode[i] != 0) index[kGbkToUnicode[i]] = static_cast<uint16_t>(i);
    }
  }
};

}  // namespace

int gbkIndexOf(uint32_t cp) {
  static const Reverse reverse;
  if (cp > 0xFFFF || reverse.index[cp] == Reverse::kNone) return -1;
  return reverse.index[cp];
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
