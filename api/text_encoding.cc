/*
 * Converts text between UTF-8 and GBK one character at a time. utf8ToGbkText decodes each UTF-8
 * character and writes one or two GBK bytes, and for each byte it can record where its character
 * began. gbkToUtf8Text reads one or two GBK bytes at a time and writes UTF-8. ASCII and the euro
 * sign are handled before any table lookup in both directions.
 */
#include "api/text_encoding.h"

#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "util/utf8.h"

namespace velmora {

namespace {

const uint32_t kEuro = 0x20AC;
const unsigned char kEuroByte = 0x80;
const uint32_t kReplacement = 0xFFFD;
// "〓": what stands for a character GBK lacks. Neither "?" nor "？", which
// would end the sentence around it.
const char kGbkGeta[] = "\xA1\xFE";

}  // namespace

// Offsets in `origin` still count the skipped mark. Example: the mark then "a" (size 4) gives gbk
// "a" and origin {3, 4}.
bool utf8ToGbkText(const char* utf8, size_t size, std::string* gbk, std::vector<int32_t>* origin,
                   size_t* badOffset) {
  size_t i = 0;
  if (size >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF &&
      static_cast<unsigned char>(utf8[1]) == 0xBB && static_cast<unsigned char>(utf8[2]) == 0xBF)
    i = 3;
  gbk->reserve(gbk->size() + size);
  if (origin != nullptr) origin->reserve(origin->size() + size + 1);
  while (i < size) {
    uint32_t code = 0;
    size_t length = util::decodeUtf8(utf8 + i, size - i, &code);
    // A zero code is refused like a decoding error, so no NUL reaches the GBK text.
    if (length == 0 || code == 0) {
      *badOffset = i;
      return false;
    }
    const int32_t at = static_cast<int32_t>(i);
    size_t added = 1;
    if (code < 0x80) {
      gbk->push_back(static_cast<char>(code));
    } else if (code == kEuro) {
      gbk->push_back(static_cast<char>(kEuroByte));
    } else {
      int index = nlpe::gbkIndexOf(code);
      if (index < 0) {
        gbk->append(kGbkGeta, 2);
      } else {
        // There are 191 trail values per lead byte, starting at 0x40. Example: index 200 gives
        // lead 0x82 and trail 0x49.
        gbk->push_back(static_cast<char>(0x81 + index / 191));
        gbk->push_back(static_cast<char>(0x40 + index % 191));
      }
      added = 2;
    }
    // Every output byte gets its character's start offset, so both bytes of a two-byte GBK
    // character map to the same UTF-8 offset.
    if (origin != nullptr) origin->insert(origin->end(), added, at);
    i += length;
  }
  if (origin != nullptr) origin->push_back(static_cast<int32_t>(size));
  return true;
}

void gbkToUtf8Text(const char* gbk, size_t size, std::string* utf8) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(gbk);
  utf8->reserve(utf8->size() + size + size / 2);
  size_t i = 0;
  while (i < size) {
    unsigned char c = p[i];
    if (c < 0x80) {
      utf8->push_back(static_cast<char>(c));
      i++;
      continue;
    }
    if (c == kEuroByte) {
      util::appendUtf8(kEuro, utf8);
      i++;
      continue;
    }
    uint32_t code = 0;
    // A pair is looked up only when a second byte exists and both bytes are in range. A lead byte
    // at the very end, or a zero from the lookup, takes the replacement path below.
    if (i + 1 < size && nlpe::isLeadByte(c) && nlpe::isTrailByte(p[i + 1]))
      code = nlpe::unicodeOfGbkIndex(nlpe::charIndex(c, p[i + 1]));
    if (code == 0) {
      // Bad bytes are replaced one at a time: the next byte may start a
      // character.
      util::appendUtf8(kReplacement, utf8);
      i++;
      continue;
    }
    util::appendUtf8(code, utf8);
    i += 2;
  }
}

}  // namespace velmora
