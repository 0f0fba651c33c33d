#include "cli/job/encodings.h"

#include <stdint.h>

#include <cstdio>
#include <cstring>

#include "cli/system/convert.h"
#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "util/text_guess.h"
#include "util/utf8.h"

namespace velmora_cli {

const char kGbkReplacement[] = "\xA1\xFE";

namespace {

const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string offset(size_t offset) { return "at offset " + std::to_string(offset); }

// GBK goes through the segmenter's table, the same on every system (the
// system's converter serves GB18030 and Big5 alone). Code page 936 adds the
// single byte 0x80, the euro sign.
const unsigned char kEuroByte = 0x80;
const uint32_t kEuro = 0x20AC;

// The character of the GBK bytes at p[0..left), and their length; 0 when
// they start none.
size_t gbkCharacter(const unsigned char* p, size_t left, uint32_t* code) {
  if (p[0] < 0x80) {
    *code = p[0];
    return 1;
  }
  if (p[0] == kEuroByte) {
    *code = kEuro;
    return 1;
  }
  if (left < 2 || !nlpe::isLeadByte(p[0]) || !nlpe::isTrailByte(p[1])) return 0;
  *code = nlpe::unicodeOfGbkIndex(nlpe::charIndex(p[0], p[1]));
  return *code == 0 ? 0 : 2;
}

// Decodes GBK to UTF-8, appending to *out; false at the first byte that
// starts no character, its offset in *badOffset.
bool decodeGbk(const std::string& in, std::string* out, size_t* badOffset) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  for (size_t i = 0; i < in.size();) {
    uint32_t code = 0;
    size_t length = gbkCharacter(p + i, in.size() - i, &code);
    if (length == 0) {
      *badOffset = i;
      return false;
    }
    util::appendUtf8(code, out);
    i += length;
  }
  return true;
}

// GBK to UTF-8 that never fails: bad bytes become U+FFFD one at a time.
std::string decodeLenient(const std::string& in, size_t* replaced) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  for (size_t i = 0; i < in.size();) {
    uint32_t code = 0;
    size_t length = gbkCharacter(p + i, in.size() - i, &code);
    if (length == 0) {
      out.append(kUtf8Replacement);
      ++*replaced;
      i++;
      continue;
    }
    util::appendUtf8(code, &out);
    i += length;
  }
  return out;
}

// Encodes valid UTF-8 into GBK, appending to *out. A character GBK cannot
// hold becomes `replacement`, counted in *replaced.
void encodeGbk(const std::string& in, const char* replacement, std::string* out, size_t* replaced) {
  for (size_t i = 0; i < in.size();) {
    uint32_t code = 0;
    size_t length = util::decodeUtf8(in.data() + i, in.size() - i, &code);
    i += length == 0 ? 1 : length;
    if (length != 0 && code < 0x80) {
      out->push_back(static_cast<char>(code));
      continue;
    }
    if (length != 0 && code == kEuro) {
      out->push_back(static_cast<char>(kEuroByte));
      continue;
    }
    int index = length == 0 ? -1 : nlpe::gbkIndexOf(code);
    if (index < 0) {
      out->append(replacement);
      ++*replaced;
      continue;
    }
    out->push_back(static_cast<char>(0x81 + index / 191));
    out->push_back(static_cast<char>(0x40 + index % 191));
  }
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

// The system's code page for GB18030 or Big5.
CodePage pageOf(Encoding encoding) {
  return encoding == Encoding::kBig5 ? CodePage::kBig5 : CodePage::kGb18030;
}

// Offset of the first byte that is not text in `encoding`; raw.size() when
// there is none. A code page this system lacks reads nothing.
size_t firstBadByte(const std::string& raw, Encoding encoding) {
  size_t bad = 0;
  std::string ignored;
  if (encoding == Encoding::kUtf8) return isUtf8(raw.data(), raw.size(), &bad) ? raw.size() : bad;
  if (encoding == Encoding::kGbk) return decodeGbk(raw, &ignored, &bad) ? raw.size() : bad;
  CodePage page = pageOf(encoding);
  if (!codePageAvailable(page)) return 0;
  return decodeCodePage(raw, page, &ignored, &bad) ? raw.size() : bad;
}

util::TextEncoding readingOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kGbk:
      return util::TextEncoding::kGbk;
    case Encoding::kGb18030:
      return util::TextEncoding::kGb18030;
    case Encoding::kBig5:
      return util::TextEncoding::kBig5;
    case Encoding::kAuto:
    case Encoding::kUtf8:
      break;
  }
  return util::TextEncoding::kUtf8;
}

Encoding encodingOf(util::TextEncoding reading) {
  switch (reading) {
    case util::TextEncoding::kGbk:
      return Encoding::kGbk;
    case util::TextEncoding::kGb18030:
      return Encoding::kGb18030;
    case util::TextEncoding::kBig5:
      return Encoding::kBig5;
    case util::TextEncoding::kUtf8:
      break;
  }
  return Encoding::kUtf8;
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
    encodeGbk(one, kGbkReplacement, &ignored, &missing);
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
  // The guess knows each encoding's byte structure; this system's converter
  // knows which codes are characters. A reading it refuses, or lacks, is
  // left out and the guess asked again.
  unsigned unusable = 0;
  for (Encoding e : {Encoding::kGbk, Encoding::kGb18030, Encoding::kBig5}) {
    if (!encodingAvailable(e)) unusable |= util::readingBit(readingOf(e));
  }
  for (;;) {
    util::EncodingGuess guess = util::guessEncoding(raw.data(), raw.size(), unusable);
    if (guess.certainty == util::Certainty::kNotText) return Encoding::kAuto;
    Encoding found = encodingOf(guess.encoding);
    if (found != Encoding::kUtf8 && firstBadByte(raw, found) < raw.size()) {
      unusable |= util::readingBit(guess.encoding);
      continue;
    }
    if (guess.certainty == util::Certainty::kSure) return found;
    Encoding rival = encodingOf(guess.rival);
    if (rival != Encoding::kUtf8 && firstBadByte(raw, rival) < raw.size()) {
      unusable |= util::readingBit(guess.rival);
      continue;
    }
    if (doubt != nullptr)
      *doubt = std::string("cannot tell its encoding: it reads as ") + encodingName(rival) +
               " and as " + encodingName(found) + ", and looks likelier " + encodingName(found) +
               " (" + std::to_string(guess.percent) + "% common characters, against " +
               std::to_string(guess.rivalPercent) + "%): give --encoding " + optionValue(found) +
               ", or --encoding " + optionValue(rival);
    return Encoding::kAuto;
  }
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
  if (encoding == Encoding::kAuto || encoding == Encoding::kUtf8 || encoding == Encoding::kGbk)
    return true;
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
  encodeGbk(utf8, kGbkReplacement, gbk, &missing);
  if (missing > 0 && encoding == Encoding::kBig5) {
    *error = noGbkForm(utf8, missing);
    return false;
  }
  *replaced += missing;
  return true;
}

std::string fromGbk(const std::string& gbk, Encoding encoding, size_t* replaced) {
  if (encoding == Encoding::kGbk) return gbk;
  std::string utf8 = decodeLenient(gbk, replaced);
  if (encoding == Encoding::kUtf8) return utf8;
  std::string out;
  encodeCodePage(utf8, pageOf(encoding), "?", &out, replaced);
  return out;
}

}  // namespace velmora_cli
