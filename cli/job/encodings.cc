#include "cli/job/encodings.h"

#include <stdint.h>

#include <cstdio>
#include <cstring>

#include "cli/system/convert.h"
#include "util/utf8.h"

namespace velmora_cli {

const char kGbkReplacement[] = "\xA1\xFE";

namespace {

const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string offset(size_t offset) { return "at offset " + std::to_string(offset); }

// GBK to UTF-8 that never fails: bad bytes become U+FFFD one at a time.
std::string decodeLenient(const std::string& in, CodePage page, size_t* replaced) {
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t bad = 0;
    std::string rest = in.substr(pos);
    if (decodeCodePage(rest, page, &out, &bad)) break;
    out.append(kUtf8Replacement);
    ++*replaced;
    pos += bad + 1;
  }
  return out;
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";

// The value --encoding takes for `encoding`.
const char* optionValue(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "utf-8";
    case Encoding::kGbk:
      return "gbk";
    case Encoding::kGb18030:
      return "gb18030";
    case Encoding::kBig5:
      return "big5";
    case Encoding::kAuto:
      break;
  }
  return "auto";
}

CodePage pageOf(Encoding encoding) {
  return encoding == Encoding::kGbk    ? CodePage::kGbk
         : encoding == Encoding::kBig5 ? CodePage::kBig5
                                       : CodePage::kGb18030;
}

// Offset of the first byte that is not text in `encoding`; raw.size() when
// there is none. A code page this system lacks reads nothing.
size_t firstBadByte(const std::string& raw, Encoding encoding) {
  size_t bad = 0;
  if (encoding == Encoding::kUtf8) return isUtf8(raw.data(), raw.size(), &bad) ? raw.size() : bad;
  CodePage page = pageOf(encoding);
  if (!codePageAvailable(page)) return 0;
  std::string ignored;
  return decodeCodePage(raw, page, &ignored, &bad) ? raw.size() : bad;
}

// The writing system of a letter; kNone for what is not a letter (digits,
// spaces, punctuation, symbols, emoji), which may stand next to anything.
enum class Script { kNone, kLatin, kGreek, kCyrillic, kArmenian, kHebrew, kArabic, kHan, kHangul };

Script scriptOf(uint32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Script::kLatin;
  if (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) return Script::kLatin;
  if (c >= 0x370 && c <= 0x3FF) return Script::kGreek;
  if (c >= 0x400 && c <= 0x52F) return Script::kCyrillic;
  if (c >= 0x531 && c <= 0x58F) return Script::kArmenian;
  if (c >= 0x5D0 && c <= 0x5F4) return Script::kHebrew;
  if (c >= 0x620 && c <= 0x6FF) return Script::kArabic;
  // Kana goes with ideographs: Japanese mixes them within words.
  if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF))
    return Script::kHan;
  if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF)) return Script::kHangul;
  return Script::kNone;
}

// Characters real text hardly holds: C1 controls, IPA and spacing modifiers,
// the rarer right-to-left scripts (Syriac to N'Ko), private use.
bool unlikely(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x250 && c <= 0x2FF) || (c >= 0x700 && c <= 0x7FF) ||
         (c >= 0xE000 && c <= 0xF8FF);
}

// How many characters of a UTF-8 reading are unlikely in real text: see
// detectEncoding.
size_t unlikelyCharacters(const std::string& utf8) {
  size_t count = 0;
  Script previous = Script::kNone;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code = 0;
    size_t length = util::decodeUtf8(utf8.data() + i, utf8.size() - i, &code);
    i += length == 0 ? 1 : length;
    Script script = scriptOf(code);
    bool combining = code >= 0x300 && code <= 0x36F;
    if (unlikely(code) || (combining && previous == Script::kNone) ||
        (script != Script::kNone && previous != Script::kNone && script != previous))
      count++;
    if (!combining) previous = script;
  }
  return count;
}

// Double-byte characters of a GBK (or GB18030) reading, and how many of them
// are common: GB2312's symbol rows (punctuation, full-width forms, kana,
// Greek, Cyrillic, pinyin, box drawing) and its first level of ideographs.
// Big5 the same way, with its symbols and its first level.
struct CommonShare {
  size_t characters = 0;
  size_t common = 0;
  // More than nine in ten common (so a short text of common characters is).
  bool high() const { return common * 10 > characters * 9; }
  bool above(const CommonShare& o) const { return common * o.characters > o.common * characters; }
};

CommonShare commonShare(const std::string& raw, Encoding encoding) {
  CommonShare share;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data());
  for (size_t i = 0; i < raw.size();) {
    if (p[i] < 0x80 || i + 1 >= raw.size()) {
      i++;
      continue;
    }
    unsigned lead = p[i], trail = p[i + 1];
    bool common = false;
    size_t length = 2;
    if (encoding == Encoding::kBig5) {
      // A140-A3BF symbols, A440-C67E the frequent ideographs.
      common = (lead >= 0xA1 && lead <= 0xA3) || (lead >= 0xA4 && lead <= 0xC5) ||
               (lead == 0xC6 && trail <= 0x7E);
    } else if (trail >= 0x30 && trail <= 0x39) {
      length = 4;  // a GB18030 four-byte character
    } else {
      // A1A1-A9FE symbols, B0A1-D7FE level one.
      common = trail >= 0xA1 && ((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xD7));
    }
    share.characters++;
    if (common) share.common++;
    i += length;
  }
  return share;
}

// How many characters of the GBK reading of `raw` are unlikely in real
// text, those outside GB2312 included; SIZE_MAX when it is not GBK.
size_t unlikelyInGbk(const std::string& raw) {
  std::string reading;
  size_t bad = 0;
  if (!decodeCodePage(raw, CodePage::kGbk, &reading, &bad)) return SIZE_MAX;
  CommonShare share = commonShare(raw, Encoding::kGbk);
  return unlikelyCharacters(reading) + (share.characters - share.common);
}

// The refusal of input that is not valid in the encoding given, with the
// encoding it does read as, if any.
std::string notValidIn(const std::string& raw, Encoding encoding, size_t bad) {
  std::string message =
      std::string("not valid ") + encodingName(encoding) + " (bad byte " + offset(bad) + ")";
  Encoding fits = detectEncoding(raw);
  if (fits != Encoding::kAuto && fits != encoding)
    return message + "; it reads as " + encodingName(fits) + ": give --encoding " +
           optionValue(fits);
  return message + "; repair it, or give its encoding with --encoding";
}

// The refusal of input that is text in no encoding `auto` knows: named by the
// encoding it reads furthest in.
std::string notTextInAny(const std::string& raw) {
  const Encoding candidates[] = {Encoding::kUtf8, Encoding::kGbk, Encoding::kGb18030,
                                 Encoding::kBig5};
  Encoding best = Encoding::kUtf8;
  size_t furthest = 0;
  for (Encoding e : candidates) {
    size_t bad = firstBadByte(raw, e);
    if (bad > furthest || e == Encoding::kUtf8) {
      furthest = bad;
      best = e;
    }
  }
  std::string nor, options;
  for (Encoding e : candidates) {
    if (e == best || !encodingAvailable(e)) continue;
    nor += std::string(nor.empty() ? "" : " or ") + encodingName(e);
    options += std::string(options.empty() ? "" : " or ") + "--encoding " + optionValue(e);
  }
  return std::string("not valid ") + encodingName(best) + " (bad byte " + offset(furthest) +
         "), nor " + nor + ": repair it, or give its encoding with " + options;
}

// The refusal of Big5 text with `count` characters GBK cannot hold, naming
// the first of them and its offset in the UTF-8 text.
std::string noGbkForm(const std::string& utf8, size_t count) {
  for (size_t i = 0; i < utf8.size();) {
    uint32_t code = 0;
    size_t length = util::decodeUtf8(utf8.data() + i, utf8.size() - i, &code);
    if (length == 0) length = 1;
    std::string one = utf8.substr(i, length), ignored;
    size_t missing = 0;
    encodeCodePage(one, CodePage::kGbk, kGbkReplacement, &ignored, &missing);
    if (missing > 0) {
      char hex[16];
      std::snprintf(hex, sizeof(hex), "U+%04X", static_cast<unsigned>(code));
      return std::to_string(count) + " characters of this Big5 text have no GBK form, which the " +
             "summarizer reads (the first, " + one + " " + hex + ", " + offset(i) +
             " of its UTF-8 reading): convert them first, or pass the text as UTF-8 to have " +
             "them marked \"〓\"";
    }
    i += length;
  }
  return "characters of this Big5 text have no GBK form";
}

}  // namespace

Encoding detectEncoding(const std::string& raw, std::string* doubt) {
  size_t bad = 0;
  if (isUtf8(raw.data(), raw.size(), &bad)) {
    // Valid UTF-8 is never refused, and a tie between the readings goes to
    // UTF-8: so a flawless UTF-8 reading needs no GBK one.
    if (raw.compare(0, 3, kUtf8Bom) == 0) return Encoding::kUtf8;
    size_t utf8Unlikely = unlikelyCharacters(raw);
    if (utf8Unlikely == 0) return Encoding::kUtf8;
    return unlikelyInGbk(raw) < utf8Unlikely ? Encoding::kGbk : Encoding::kUtf8;
  }
  bool gbk = firstBadByte(raw, Encoding::kGbk) == raw.size();
  Encoding chinese = gbk                                                   ? Encoding::kGbk
                     : firstBadByte(raw, Encoding::kGb18030) == raw.size() ? Encoding::kGb18030
                                                                           : Encoding::kAuto;
  CommonShare chineseShare = commonShare(raw, Encoding::kGbk);
  if (chinese != Encoding::kAuto && chineseShare.high()) return chinese;
  bool big5 =
      encodingAvailable(Encoding::kBig5) && firstBadByte(raw, Encoding::kBig5) == raw.size();
  if (!big5) return chinese;
  CommonShare big5Share = commonShare(raw, Encoding::kBig5);
  if (chinese == Encoding::kAuto || big5Share.high()) return Encoding::kBig5;
  if (!big5Share.above(chineseShare)) return chinese;
  if (doubt != nullptr)
    *doubt = std::string("cannot tell its encoding: it reads as ") + encodingName(chinese) +
             " and as Big5, and looks likelier Big5 (" +
             std::to_string(big5Share.common * 100 / big5Share.characters) +
             "% common characters, against " +
             std::to_string(chineseShare.common * 100 / chineseShare.characters) +
             "%): give --encoding big5, or --encoding " + optionValue(chinese);
  return Encoding::kAuto;
}

bool parseEncoding(const std::string& name, Encoding* encoding) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  if (lower == "auto") {
    *encoding = Encoding::kAuto;
  } else if (lower == "utf-8" || lower == "utf8") {
    *encoding = Encoding::kUtf8;
  } else if (lower == "gbk" || lower == "cp936") {
    *encoding = Encoding::kGbk;
  } else if (lower == "gb18030") {
    *encoding = Encoding::kGb18030;
  } else if (lower == "big5" || lower == "big5-hkscs" || lower == "cp950") {
    *encoding = Encoding::kBig5;
  } else {
    return false;
  }
  return true;
}

const char* encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kAuto:
      return "auto";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kGbk:
      return "GBK";
    case Encoding::kGb18030:
      return "GB18030";
    case Encoding::kBig5:
      return "Big5";
  }
  return "?";
}

bool encodingAvailable(Encoding encoding) {
  if (encoding == Encoding::kAuto || encoding == Encoding::kUtf8) return true;
  return codePageAvailable(pageOf(encoding));
}

bool isUtf8(const char* data, size_t size, size_t* badOffset) {
  for (size_t i = 0; i < size;) {
    uint32_t code;
    size_t length = util::decodeUtf8(data + i, size - i, &code);
    if (length == 0) {
      *badOffset = i;
      return false;
    }
    i += length;
  }
  return true;
}

std::string nulRefusal(size_t at) {
  return "not a text file (NUL byte " + offset(at) + "; UTF-16 input is not supported)";
}

bool toGbk(const std::string& raw, Encoding encoding, std::string* gbk, size_t* replaced,
           Encoding* used, std::string* error) {
  const void* nul = std::memchr(raw.data(), '\0', raw.size());
  if (nul != nullptr) {
    *error = nulRefusal(static_cast<size_t>(static_cast<const char*>(nul) - raw.data()));
    return false;
  }
  bool detected = encoding == Encoding::kAuto;
  if (detected) {
    std::string doubt;
    encoding = detectEncoding(raw, &doubt);
    if (encoding == Encoding::kAuto) {
      *error = doubt.empty() ? notTextInAny(raw) : doubt;
      return false;
    }
  }
  *used = encoding;
  gbk->clear();
  // Detection names only an encoding the whole text reads in.
  size_t bad = detected ? raw.size() : firstBadByte(raw, encoding);
  if (bad < raw.size()) {
    *error = notValidIn(raw, encoding, bad);
    return false;
  }
  if (encoding == Encoding::kGbk) {
    *gbk = raw;  // known to be GBK throughout
    return true;
  }
  std::string utf8;
  if (encoding == Encoding::kUtf8) {
    utf8 = raw.compare(0, 3, kUtf8Bom) == 0 ? raw.substr(3) : raw;
  } else if (!decodeCodePage(raw, pageOf(encoding), &utf8, &bad)) {
    *error = notValidIn(raw, encoding, bad);
    return false;
  }
  size_t missing = 0;
  if (!encodeCodePage(utf8, CodePage::kGbk, kGbkReplacement, gbk, &missing)) {
    *error = "the system has no GBK converter";
    return false;
  }
  if (missing > 0 && encoding == Encoding::kBig5) {
    *error = noGbkForm(utf8, missing);
    return false;
  }
  *replaced += missing;
  return true;
}

std::string fromGbk(const std::string& gbk, Encoding encoding, size_t* replaced) {
  if (encoding == Encoding::kGbk) return gbk;
  std::string utf8 = decodeLenient(gbk, CodePage::kGbk, replaced);
  if (encoding == Encoding::kUtf8) return utf8;
  std::string out;
  encodeCodePage(utf8, pageOf(encoding), "?", &out, replaced);
  return out;
}

}  // namespace velmora_cli
