// UTF-8 and UTF-16 for the Windows side of the command-line host, and the
// last Win32 error as text.
#ifndef VELMORA_CLI_SYSTEM_WINDOWS_STRINGS_H_
#define VELMORA_CLI_SYSTEM_WINDOWS_STRINGS_H_

#include <string>

namespace velmora_cli {

// `length` UTF-16 units (-1: up to the terminator) as UTF-8; empty on failure.
std::string toUtf8(const wchar_t* wide, int length);
// UTF-8 as UTF-16; empty on failure.
std::wstring toWide(const std::string& utf8);
// GetLastError() as the system's message, or "error N" when it has none.
std::string lastError();

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_WINDOWS_STRINGS_H_
