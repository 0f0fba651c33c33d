// Win32 code-page conversion: 54936 is GB18030, 950 is Big5.
#include <windows.h>

#include <vector>

#include "cli/system/convert.h"

namespace velmora_cli {

namespace {

UINT pageNumber(CodePage page) { return page == CodePage::kBig5 ? 950 : 54936; }

// Wide text of a UTF-8 or code-page byte range; false when it is not valid.
bool toWide(UINT page, const char* data, size_t size, std::wstring* wide) {
  wide->clear();
  if (size == 0) return true;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, data, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, data, static_cast<int>(size), &(*wide)[0],
                             n) == n;
}

void appendWideAsUtf8(const std::wstring& wide, std::string* out) {
  if (wide.empty()) return;
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &(*out)[at], n, nullptr, nullptr);
}

// Byte length of the character starting at `p` (lead-byte rules of GB18030
// and Big5; the converter decides whether it is valid).
size_t charLength(CodePage page, const unsigned char* p, size_t left) {
  if (p[0] < 0x81 || p[0] == 0xFF || left < 2) return 1;
  if (page == CodePage::kGb18030 && p[1] >= 0x30 && p[1] <= 0x39) return left < 4 ? left : 4;
  return 2;
}

// Appends the page's bytes for `count` UTF-16 units; false when the page
// has no character for them.
bool encodeUnits(UINT page, const wchar_t* units, int count, std::string* out) {
  BOOL usedDefault = FALSE;
  BOOL* used = page == 54936 ? nullptr : &usedDefault;  // 54936 rejects the flag
  DWORD flags = page == 54936 ? 0 : WC_NO_BEST_FIT_CHARS;
  int n = WideCharToMultiByte(page, flags, units, count, nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(n));
  WideCharToMultiByte(page, flags, units, count, &(*out)[at], n, nullptr, nullptr);
  return true;
}

}  // namespace

bool codePageAvailable(CodePage page) { return IsValidCodePage(pageNumber(page)) != 0; }

bool decodeCodePage(const std::string& in, CodePage page, std::string* out, size_t* badOffset) {
  std::wstring wide;
  if (toWide(pageNumber(page), in.data(), in.size(), &wide)) {
    appendWideAsUtf8(wide, out);
    return true;
  }
  // Find the first bad character, one at a time.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in.data());
  size_t pos = 0;
  while (pos < in.size()) {
    size_t length = charLength(page, bytes + pos, in.size() - pos);
    if (!toWide(pageNumber(page), in.data() + pos, length, &wide)) break;
    appendWideAsUtf8(wide, out);
    pos += length;
  }
  *badOffset = pos;
  return false;
}

bool encodeCodePage(const std::string& in, CodePage page, const std::string& replacement,
                    std::string* out, size_t* replaced) {
  std::wstring wide;
  if (!toWide(CP_UTF8, in.data(), in.size(), &wide)) return false;
  UINT number = pageNumber(page);
  if (wide.empty() || encodeUnits(number, wide.data(), static_cast<int>(wide.size()), out))
    return true;
  // Some character is missing from the page: go one character at a time.
  for (size_t i = 0; i < wide.size();) {
    int units = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) ? 2 : 1;
    if (!encodeUnits(number, wide.data() + i, units, out)) {
      out->append(replacement);
      ++*replaced;
    }
    i += static_cast<size_t>(units);
  }
  return true;
}

}  // namespace velmora_cli
