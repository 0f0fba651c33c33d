/*
 * Brings input text into GBK and output back to the input's encoding. toGbk refuses text with a
 * NUL byte, resolves auto through detectEncoding, checks the whole text with firstBadByte, then
 * either keeps GBK bytes as they are or goes through UTF-8 to GBK, counting characters GBK lacks.
 * fromGbk reverses that leniently. Refusals name the first bad byte's offset and, when another
 * encoding fits, the --encoding value to give.
 */
#include "cli/text.h"

#include <stdint.h>

#include <cstring>

#include "util/utf8.h"
#include "cli/convert.h"

namespace velmora_cli {

// Written into the GBK text by toGbk for each character that GBK cannot hold; each such write adds
// one to *replaced.
const char kGbkReplacement[] = "\xA1\xFE";

namespace {

const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string offset(size_t offset) { return "at offset " + std::to_string(offset); }

// GBK to UTF-8 that never fails: bad bytes become U+FFFD one at a time.
std::string decodeLenient(const std::string& in, CodePage page, size_t* replaced) {
  std::string out;
  size_t pos = 0;
  // Each pass decodes from pos to the end; on failure `bad` is relative to that rest, so the byte
  // at pos + bad becomes one U+FFFD and the next pass starts just after it, with what the failed
  // pass decoded before it kept in out.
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
  return encoding == Encoding::kUtf8 ? "utf-8" : encoding == Encoding::kGbk ? "gbk" : "gb18030";
}

// Offset of the first byte that is not text in `encoding`; raw.size() when
// there is none. A code page this system lacks reads nothing.
size_t firstBadByte(const std::string& raw, Encoding encoding) {
  size_t bad = 0;
  if (encoding == Encoding::kUtf8) return isUtf8(raw.data(), raw.size(), &bad) ? raw.size() : bad;
  CodePage page = encoding == Encoding::kGbk ? CodePage::kGbk : CodePage::kGb18030;
  // Returning 0 marks the whole text bad, so a missing GBK page keeps valid UTF-8 as UTF-8 in
  // detectEncoding and never wins in notTextInAny.
  if (!codePageAvailable(page)) return 0;
  std::string ignored;
  return decodeCodePage(raw, page, &ignored, &bad) ? raw.size() : bad;
}

// Whether valid UTF-8 reads as Chinese: at least half of its non-ASCII
// characters are CJK ideographs or CJK, general or full-width punctuation.
// GBK bytes that happen to be valid UTF-8 decode mostly to U+0080..U+07FF.
bool readsAsChinese(const std::string& utf8) {
  size_t chinese = 0, other = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      i++;
      continue;
    }
    uint32_t code = 0;
    size_t length = util::decodeUtf8(utf8.data() + i, utf8.size() - i, &code);
    // A byte that decodeUtf8 rejects is stepped over with code 0 and counted as other.
    i += length == 0 ? 1 : length;
    bool cjk = (code >= 0x2000 && code <= 0x206F) || (code >= 0x3000 && code <= 0x303F) ||
               (code >= 0x3400 && code <= 0x9FFF) || (code >= 0xFF00 && code <= 0xFFEF);
    (cjk ? chinese : other)++;
  }
  // Ties count as Chinese, so text with no non-ASCII character (0 >= 0) reads as Chinese and
  // detectEncoding keeps it UTF-8.
  return chinese >= other;
}

// The refusal of input that is not valid in the encoding given, with the
// encoding it does read as, if any.
std::string notValidIn(const std::string& raw, Encoding encoding, size_t bad) {
  std::string message =
      std::string("not valid ") + encodingName(encoding) + " (bad byte " + offset(bad) + ")";
  // kAuto means no encoding fits, so only generic advice is given.
  Encoding fits = detectEncoding(raw);
  if (fits != Encoding::kAuto && fits != encoding)
    return message + "; it reads as " + encodingName(fits) + ": give --encoding " +
           optionValue(fits);
  return message + "; repair it, or give its encoding with --encoding";
}

// The refusal of input that is text in no encoding `auto` knows: named by the
// encoding it reads furthest in.
std::string notTextInAny(const std::string& raw) {
  const Encoding candidates[] = {Encoding::kUtf8, Encoding::kGbk, Encoding::kGb18030};
  Encoding best = Encoding::kUtf8;
  size_t furthest = 0;
  for (Encoding e : candidates) {
    size_t bad = firstBadByte(raw, e);
    // UTF-8 always sets the baseline, and later encodings replace it only when strictly further:
    // UTF-8 bad at 10 with GBK and GB18030 both bad at 40 names GBK.
    if (bad > furthest || e == Encoding::kUtf8) {
      furthest = bad;
      best = e;
    }
  }
  std::string nor, options;
  for (Encoding e : candidates) {
    // The other encodings are listed only when this system can read them.
    if (e == best || !encodingAvailable(e)) continue;
    nor += std::string(nor.empty() ? "" : " or ") + encodingName(e);
    options += std::string(options.empty() ? "" : " or ") + "--encoding " + optionValue(e);
  }
  return std::string("not valid ") + encodingName(best) + " (bad byte " + offset(furthest) +
         "), nor " + nor + ": repair it, or give its encoding with " + options;
}

}  // namespace

Encoding detectEncoding(const std::string& raw) {
  size_t bad = 0;
  if (isUtf8(raw.data(), raw.size(), &bad)) {
    // Valid UTF-8 stays UTF-8 when it starts with the BOM, when it reads as Chinese, or when it is
    // not also valid GBK; only valid UTF-8 that fails all three is taken as GBK.
    if (raw.compare(0, 3, kUtf8Bom) == 0 || readsAsChinese(raw) ||
        firstBadByte(raw, Encoding::kGbk) < raw.size())
      return Encoding::kUtf8;
    return Encoding::kGbk;
  }
  // GBK is tried before GB18030, so text valid in both is GBK.
  if (firstBadByte(raw, Encoding::kGbk) == raw.size()) return Encoding::kGbk;
  if (firstBadByte(raw, Encoding::kGb18030) == raw.size()) return Encoding::kGb18030;
  return Encoding::kAuto;
}

bool parseEncoding(const std::string& name, Encoding* encoding) {
  std::string lower;
  // Only ASCII letters are lowered, so "UTF8" and "CP936" are accepted.
  for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  if (lower == "auto") {
    *encoding = Encoding::kAuto;
  } else if (lower == "utf-8" || lower == "utf8") {
    *encoding = Encoding::kUtf8;
  } else if (lower == "gbk" || lower == "cp936") {
    *encoding = Encoding::kGbk;
  } else if (lower == "gb18030") {
    *encoding = Encoding::kGb18030;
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
  }
  return "?";
}

bool encodingAvailable(Encoding encoding) {
  if (encoding == Encoding::kGb18030) return codePageAvailable(CodePage::kGb18030);
  return encoding != Encoding::kGbk || codePageAvailable(CodePage::kGbk);
}

// *badOffset is written only when a sequence is rejected.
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

bool toGbk(const std::string& raw, Encoding encoding, std::string* gbk, size_t* replaced,
           Encoding* used, std::string* error) {
  // UTF-16 text of ASCII characters contains NUL bytes, so this check comes before any encoding is
  // tried.
  const void* nul = std::memchr(raw.data(), '\0', raw.size());
  if (nul != nullptr) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - raw.data());
    *error = "not a text file (NUL byte " + offset(at) + "; UTF-16 input is not supported)";
    return false;
  }
  if (encoding == Encoding::kAuto) {
    encoding = detectEncoding(raw);
    if (encoding == Encoding::kAuto) {
      *error = notTextInAny(raw);
      return false;
    }
  }
  *used = encoding;
  gbk->clear();
  // The text is checked whole before converting, so a refusal names the first bad byte and gbk
  // stays empty.
  size_t bad = firstBadByte(raw, encoding);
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
  } else if (!decodeCodePage(raw, CodePage::kGb18030, &utf8, &bad)) {
    *error = notValidIn(raw, encoding, bad);
    return false;
  }
  // encodeCodePage adds to *replaced, and this function never zeroes it, so the caller starts it
  // at 0.
  if (!encodeCodePage(utf8, CodePage::kGbk, kGbkReplacement, gbk, replaced)) {
    *error = "the system has no GBK converter";
    return false;
  }
  return true;
}

std::string fromGbk(const std::string& gbk, Encoding encoding, size_t* replaced) {
  if (encoding == Encoding::kGbk) return gbk;
  std::string utf8 = decodeLenient(gbk, CodePage::kGbk, replaced);
  if (encoding != Encoding::kGb18030) return utf8;
  std::string out;
  // Characters that GB18030 lacks become "?", counted in the same *replaced as the U+FFFD of the
  // lenient decode.
  encodeCodePage(utf8, CodePage::kGb18030, "?", &out, replaced);
  return out;
}

}  // namespace velmora_cli
