/*
 * Converts between UTF-8 and UTF-16 with two calls each, one to measure the result and one to fill
 * it, and turns the last Win32 error into message text.
 */
#include "cli/system/windows_strings.h"

#include <windows.h>

namespace velmora_cli {

std::string toUtf8(const wchar_t* wide, int length) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  // A zero or failed size gives the empty string.
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring toWide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string lastError() {
  // Read first, before FormatMessageW can change it.
  DWORD code = GetLastError();
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = n > 0 ? toUtf8(message, static_cast<int>(n)) : std::string();
  if (message != nullptr) LocalFree(message);
  // Trailing CR, LF and '.' are trimmed, so "Access denied.\r\n" would end as "Access denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace velmora_cli
