#include "util/text_guess.h"

#include <stdint.h>
#include <string.h>

#include "util/utf8.h"

namespace util {

namespace {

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
// the medieval superscript letters among the combining marks, the rarer
// right-to-left scripts (Syriac to N'Ko), private use, and what lies past
// the last block of ideographs (unassigned planes, tags, private use).
bool unlikelyCode(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x250 && c <= 0x2FF) || (c >= 0x363 && c <= 0x36F) ||
         (c >= 0x700 && c <= 0x7FF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0x323B0;
}

// Whether `c` is a combining mark, and the script of the letters it goes on:
// kNone for the marks of Latin and Greek, which go on any letter.
bool isMark(uint32_t c, Script* script) {
  *script = Script::kNone;
  if (c >= 0x300 && c <= 0x36F) return true;
  if (c >= 0x483 && c <= 0x489) {
    *script = Script::kCyrillic;
  } else if (c >= 0x591 && c <= 0x5C7 && c != 0x5BE && c != 0x5C0 && c != 0x5C3 && c != 0x5C6) {
    *script = Script::kHebrew;
  } else if ((c >= 0x610 && c <= 0x61A) || (c >= 0x64B && c <= 0x65F) || c == 0x670 ||
             (c >= 0x6D6 && c <= 0x6ED && c != 0x6DD && c != 0x6DE && c != 0x6E5 && c != 0x6E6 &&
              c != 0x6E9)) {
    *script = Script::kArabic;
  }
  return *script != Script::kNone;
}

// Counts the unlikely characters of a reading, one character at a time.
class Oddities {
 public:
  void add(Script script, bool unlikely) {
    if (unlikely || (script != Script::kNone && previous_ != Script::kNone && script != previous_))
      count_++;
    previous_ = script;
  }
  // A mark with no letter before it, or on a letter of another script.
  void addMark(Script script, bool unlikely) {
    if (unlikely || previous_ == Script::kNone || (script != Script::kNone && script != previous_))
      count_++;
  }
  void addAscii(unsigned char c) { add(scriptOf(c), false); }
  size_t count() const { return count_; }

 private:
  size_t count_ = 0;
  Script previous_ = Script::kNone;
};

// Double-byte characters of a reading and how many of them are common.
struct Share {
  size_t characters = 0;
  size_t common = 0;
  // More than nine in ten common (so a short text of common characters is).
  bool high() const { return common * 10 > characters * 9; }
  bool above(const Share& o) const { return common * o.characters > o.common * characters; }
  unsigned percent() const { return static_cast<unsigned>(common * 100 / characters); }
};

struct Utf8Reading {
  bool whole = true;
  size_t bad = 0;  // bytes that start no character
  size_t unlikely = 0;
  bool letters = false;  // letters of alphabets past ASCII: Latin-1 on to N'Ko
  bool ascii = false;    // ASCII letters
  bool wide = false;     // characters past U+07FF: ideographs, CJK punctuation, emoji
  // Letters of alphabets past ASCII and nothing Chinese: what GBK's double
  // bytes read as when taken for UTF-8. (With ASCII letters it is rather
  // text in a Latin script: "thick ö".)
  bool alphabetsOnly() const { return letters && !ascii && !wide; }
};

Utf8Reading readUtf8(const char* data, size_t size) {
  Utf8Reading r;
  Oddities odd;
  for (size_t i = 0; i < size;) {
    uint32_t code = 0;
    size_t length = decodeUtf8(data + i, size - i, &code);
    if (length == 0) {
      r.whole = false;
      r.bad++;
      i++;
      continue;
    }
    i += length;
    Script markOn;
    if (isMark(code, &markOn)) {
      odd.addMark(markOn, unlikelyCode(code));
    } else {
      odd.add(scriptOf(code), unlikelyCode(code));
    }
    if (code < 0x80) {
      r.ascii = r.ascii || (code | 0x20) - 'a' < 26u;
    } else if (code >= 0x800) {
      r.wide = true;
    } else if (code >= 0xC0 && code != 0xD7 && code != 0xF7) {
      r.letters = true;
    }
  }
  r.unlikely = odd.count();
  return r;
}

// The GBK reading: every double byte classed by its row, no table needed.
// GB2312 sits at A1A1-F7FE: symbol rows A1-A9 (A1 and A3 punctuation and
// full-width forms, A2 numerals, A4-A5 kana, A6 Greek, A7 Cyrillic, A8
// pinyin and bopomofo, A9 box drawing), ideographs from B0, level one to D7.
// The rest of GBK is rarer ideographs, a few symbols and user-defined areas.
struct GbkReading {
  bool gbk = true;      // every byte in GBK's double bytes (or the single 0x80)
  bool gb18030 = true;  // the same with four-byte forms, without the 0x80
  size_t bad = 0;
  size_t unlikely = 0;
  Share share;
  // Every double byte an ideograph or GB2312 punctuation (rows A1-A3).
  bool ideographsOnly = true;
};

struct GbkCharacter {
  Script script = Script::kHan;
  bool unlikely = false;
  bool common = false;
  bool chinese = true;  // an ideograph or GB2312 punctuation
};

GbkCharacter classifyGbk(unsigned lead, unsigned trail) {
  GbkCharacter c;
  const bool gb2312Trail = trail >= 0xA1;
  if (lead >= 0xB0 && lead <= 0xF7 && gb2312Trail) {
    c.common = lead <= 0xD7;
    return c;
  }
  if (lead >= 0xA1 && lead <= 0xA9 && gb2312Trail) {
    // Kana, Greek and Cyrillic are no common characters of Chinese text:
    // their rows are where Big5 keeps its commonest ideographs (中文 in Big5
    // reads as GBK "いゅ", 我國 as "и瓣").
    c.common = lead < 0xA4 || lead > 0xA7;
    c.chinese = lead <= 0xA3;
    c.script = Script::kNone;
    if (lead == 0xA4 || lead == 0xA5) {
      c.script = Script::kHan;
    } else if (lead == 0xA6) {
      if ((trail <= 0xB8) || (trail >= 0xC1 && trail <= 0xD8)) c.script = Script::kGreek;
    } else if (lead == 0xA7) {
      if ((trail <= 0xC1) || (trail >= 0xD1 && trail <= 0xF1)) c.script = Script::kCyrillic;
    } else if (lead == 0xA8) {
      // Pinyin vowels, with the IPA forms of a and g among them.
      if (trail == 0xBB || trail == 0xC0) {
        c.unlikely = true;
      } else if (trail <= 0xBF && trail != 0xBC) {
        c.script = Script::kLatin;
      }
    } else if (lead == 0xA1) {
      c.unlikely = trail == 0xA5 || trail == 0xA6;  // spacing modifiers ˉ ˇ
    }
    return c;
  }
  if ((lead >= 0xAA && lead <= 0xAF && gb2312Trail) || (lead >= 0xF8 && gb2312Trail) ||
      (lead >= 0xA1 && lead <= 0xA7 && !gb2312Trail)) {
    c.script = Script::kNone;  // user-defined: private use
    c.unlikely = true;
    c.chinese = false;
  } else if ((lead == 0xA8 || lead == 0xA9) && !gb2312Trail) {
    c.script = Script::kNone;  // GBK's added symbols
    c.chinese = false;
  }
  return c;
}

bool isDigitByte(unsigned char c) { return c >= 0x30 && c <= 0x39; }

GbkReading readGbk(const unsigned char* p, size_t size) {
  GbkReading r;
  Oddities odd;
  for (size_t i = 0; i < size;) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      odd.addAscii(lead);
      i++;
      continue;
    }
    size_t length = 0;
    GbkCharacter c;
    c.script = Script::kNone;
    if (lead == 0x80) {
      length = 1;  // the euro sign of code page 936; GB18030 has none here
      r.gb18030 = false;
    } else if (lead <= 0xFE && i + 1 < size) {
      const unsigned char trail = p[i + 1];
      if (isDigitByte(trail)) {
        if (i + 3 < size && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && isDigitByte(p[i + 3])) {
          length = 4;
          r.gbk = false;
        }
      } else if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
        length = 2;
        c = classifyGbk(lead, trail);
      }
    }
    if (length != 2) r.ideographsOnly = false;
    if (length == 0) {
      r.gbk = r.gb18030 = false;
      r.bad++;
      odd.add(Script::kNone, false);
      i++;
      continue;
    }
    odd.add(c.script, c.unlikely);
    r.share.characters++;
    if (c.common) r.share.common++;
    if (!c.chinese || c.unlikely) r.ideographsOnly = false;
    i += length;
  }
  r.unlikely = odd.count();
  return r;
}

struct Big5Reading {
  bool whole = true;
  size_t bad = 0;
  Share share;
};

// Big5's symbols are A140-A3BF and its frequent ideographs A440-C67E.
Big5Reading readBig5(const unsigned char* p, size_t size) {
  Big5Reading r;
  for (size_t i = 0; i < size;) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      i++;
      continue;
    }
    if (lead == 0x80) {  // a single byte some converters take
      r.share.characters++;
      i++;
      continue;
    }
    const unsigned char trail = i + 1 < size ? p[i + 1] : 0;
    if (lead == 0xFF || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) {
      r.whole = false;
      r.bad++;
      i++;
      continue;
    }
    r.share.characters++;
    if ((lead >= 0xA1 && lead <= 0xC5) || (lead == 0xC6 && trail <= 0x7E)) r.share.common++;
    i += 2;
  }
  return r;
}

EncodingGuess sure(TextEncoding encoding) {
  EncodingGuess guess;
  guess.encoding = encoding;
  return guess;
}

}  // namespace

EncodingGuess guessEncoding(const char* data, size_t size, unsigned unusable) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  auto usable = [unusable](TextEncoding e) { return (unusable & readingBit(e)) == 0; };
  const Utf8Reading utf8 = readUtf8(data, size);
  // A byte-order mark settles it, even before bytes that are not UTF-8.
  if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    EncodingGuess guess;
    if (!utf8.whole) guess.certainty = Certainty::kNotText;
    return guess;
  }
  if (utf8.whole && utf8.unlikely == 0 && !utf8.alphabetsOnly()) return sure(TextEncoding::kUtf8);

  const GbkReading gbk = readGbk(bytes, size);
  const bool asGbk = gbk.gbk && usable(TextEncoding::kGbk);
  if (utf8.whole) {
    // Valid UTF-8 is never refused: GBK must be the likelier reading.
    if (!asGbk) return sure(TextEncoding::kUtf8);
    size_t gbkUnlikely = gbk.unlikely + (gbk.share.characters - gbk.share.common);
    if (gbkUnlikely < utf8.unlikely) return sure(TextEncoding::kGbk);
    // A tie between ideographs with nothing glued to them and letters of
    // alphabets goes to the ideographs.
    if (gbkUnlikely == utf8.unlikely && utf8.alphabetsOnly() && gbk.ideographsOnly &&
        gbk.unlikely == 0)
      return sure(TextEncoding::kGbk);
    return sure(TextEncoding::kUtf8);
  }

  const bool asGb18030 = gbk.gb18030 && usable(TextEncoding::kGb18030);
  const bool chinese = asGbk || asGb18030;
  const TextEncoding chineseEncoding = asGbk ? TextEncoding::kGbk : TextEncoding::kGb18030;
  if (chinese && gbk.share.high()) return sure(chineseEncoding);
  const Big5Reading big5 = readBig5(bytes, size);
  const bool asBig5 = big5.whole && usable(TextEncoding::kBig5);
  if (!asBig5) {
    if (chinese) return sure(chineseEncoding);
    // Text in none: name the reading that stumbles least (UTF-8, then GBK,
    // on a tie).
    EncodingGuess guess;
    guess.certainty = Certainty::kNotText;
    size_t fewest = utf8.bad;
    if ((usable(TextEncoding::kGbk) || usable(TextEncoding::kGb18030)) && gbk.bad < fewest) {
      fewest = gbk.bad;
      guess.encoding = usable(TextEncoding::kGb18030) && !usable(TextEncoding::kGbk)
                           ? TextEncoding::kGb18030
                           : TextEncoding::kGbk;
    }
    if (usable(TextEncoding::kBig5) && big5.bad < fewest) guess.encoding = TextEncoding::kBig5;
    return guess;
  }
  if (!chinese || big5.share.high()) return sure(TextEncoding::kBig5);
  if (!big5.share.above(gbk.share)) return sure(chineseEncoding);
  EncodingGuess guess;
  guess.encoding = TextEncoding::kBig5;
  guess.certainty = Certainty::kDoubtful;
  guess.rival = chineseEncoding;
  guess.percent = big5.share.percent();
  guess.rivalPercent = gbk.share.percent();
  return guess;
}

}  // namespace util
