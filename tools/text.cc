/*
 * Converts command input into GBK and converts GBK back into the user's chosen encoding. ToGbk
 * rejects any NUL byte. On auto it picks UTF-8 when the bytes are valid UTF-8 and GBK otherwise.
 * Checked GBK is returned unchanged; anything else is decoded to UTF-8 and then encoded to GBK
 * with kGbkReplacement. FromGbk reverses this with a lenient decode that cannot fail, and both
 * directions add to the caller's `replaced` counter.
 */
#include "tools/text.h"

#include <cstring>

#include "platform/cli/convert.h"

namespace velmora_cli {

const char kGbkReplacement[] = "\xA1\xFE";

namespace {

const char kUtf8Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

std::string Offset(size_t offset) { return "at offset " + std::to_string(offset); }

// GBK to UTF-8 that never fails: bad bytes become U+FFFD one at a time.
std::string DecodeLenient(const std::string& in, CodePage page, size_t* replaced) {
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    size_t bad = 0;
    std::string rest = in.substr(pos);
    // `bad` is counted from the start of `rest`, so the bad byte sits at pos + bad. For example,
    // pos 4 and bad 2 put the next attempt at 7, past that byte. Each failure advances pos by at
    // least one, so the loop ends.
    if (DecodeCodePage(rest, page, &out, &bad)) break;
    out.append(kUtf8Replacement);
    ++*replaced;
    pos += bad + 1;
  }
  return out;
}

}  // namespace

bool ParseEncoding(const std::string& name, Encoding* encoding) {
  std::string lower;
  // Lowercases ASCII only, so "UTF-8", "Utf8" and "CP936" all match, while non-ASCII bytes stay as
  // they are.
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

const char* EncodingName(Encoding encoding) {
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
  // Reached only for a value outside the enum.
  return "?";
}

bool EncodingAvailable(Encoding encoding) {
  if (encoding == Encoding::kGb18030) return CodePageAvailable(CodePage::kGb18030);
  // Auto and UTF-8 report true without asking for any code page.
  return encoding != Encoding::kGbk || CodePageAvailable(CodePage::kGbk);
}

bool IsUtf8(const char* data, size_t size, size_t* bad_offset) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    unsigned char c = s[i];
    size_t length;
    // Lead bytes E0, ED, F0 and F4 narrow this range. For example, F4 90 80 80 is rejected because
    // 0x90 is above 0x8F.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c < 0x80) {
      i++;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      *bad_offset = i;
      return false;
    }
    // The length is checked before s[i + 1] is read, so a sequence cut off at the end reports its
    // lead byte's offset.
    if (i + length > size || s[i + 1] < low || s[i + 1] > high) {
      *bad_offset = i;
      return false;
    }
    for (size_t k = 2; k < length; k++) {
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
        *bad_offset = i;
        return false;
      }
    }
    i += length;
  }
  return true;
}

bool ToGbk(const std::string& raw, Encoding encoding, std::string* gbk, size_t* replaced,
           Encoding* used, std::string* error) {
  // UTF-16 text carries zero bytes, so this check comes before any encoding test.
  const void* nul = std::memchr(raw.data(), '\0', raw.size());
  if (nul != nullptr) {
    size_t at = static_cast<size_t>(static_cast<const char*>(nul) - raw.data());
    *error = "not a text file (NUL byte " + Offset(at) + "; UTF-16 input is not supported)";
    return false;
  }
  size_t bad = 0;
  bool guessed = encoding == Encoding::kAuto;
  // Only the GBK branch checks GBK validity, so an auto guess of GBK can still fail with the
  // "neither" message.
  if (guessed) encoding = IsUtf8(raw.data(), raw.size(), &bad) ? Encoding::kUtf8 : Encoding::kGbk;
  *used = encoding;
  gbk->clear();
  if (encoding == Encoding::kGbk) {
    // Passed through as it is, once it is known to be GBK throughout.
    std::string ignored;
    // The decode only validates; the output is discarded and the raw bytes are returned.
    if (!DecodeCodePage(raw, CodePage::kGbk, &ignored, &bad)) {
      *error = std::string(guessed ? "neither UTF-8 nor GBK (bad GBK byte "
                                   : "not valid GBK (bad byte ") +
               Offset(bad) + "); give the right --encoding";
      return false;
    }
    *gbk = raw;
    return true;
  }
  std::string utf8;
  if (encoding == Encoding::kUtf8) {
    if (!IsUtf8(raw.data(), raw.size(), &bad)) {
      *error = "not valid UTF-8 (bad byte " + Offset(bad) + "); give the right --encoding";
      return false;
    }
    // Drops a UTF-8 byte-order mark, which compare handles safely even when raw is shorter than
    // three bytes.
    utf8 = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? raw.substr(3) : raw;
  } else if (!DecodeCodePage(raw, CodePage::kGb18030, &utf8, &bad)) {
    *error = "not valid GB18030 (bad byte " + Offset(bad) + "); give the right --encoding";
    return false;
  }
  // Characters GBK cannot hold are written as kGbkReplacement.
  if (!EncodeCodePage(utf8, CodePage::kGbk, kGbkReplacement, gbk, replaced)) {
    *error = "the system has no GBK converter";
    return false;
  }
  return true;
}

std::string FromGbk(const std::string& gbk, Encoding encoding, size_t* replaced) {
  if (encoding == Encoding::kGbk) return gbk;
  // Auto and UTF-8 both get UTF-8 here.
  std::string utf8 = DecodeLenient(gbk, CodePage::kGbk, replaced);
  if (encoding != Encoding::kGb18030) return utf8;
  std::string out;
  // Reaching GB18030 goes through UTF-8, with "?" standing in for anything unencodable.
  EncodeCodePage(utf8, CodePage::kGb18030, "?", &out, replaced);
  return out;
}

}  // namespace velmora_cli
