/*
 * Windows side of the command-line host: arguments come from the wide command line in UTF-8,
 * standard input and output run in binary mode, and files open through ToWide of their paths.
 * ReadAll serves both ReadWholeFile and ReadStandardInput, appending to the caller's string until
 * end of input. PrepareStdio may switch the console to UTF-8 output and registers RestoreConsole
 * to put the earlier code page back at exit.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "platform/cli/host.h"
#include "platform/cli/windows_strings.h"

namespace velmora_cli {

namespace {

bool ReadAll(HANDLE handle, std::string* data, std::string* error) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle, buffer, sizeof(buffer), &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return true;  // writer closed
      *error = LastError();
      return false;
    }
    if (n == 0) return true;
    data->append(buffer, n);
  }
}

UINT savedOutputPage = 0;
void RestoreConsole() { SetConsoleOutputCP(savedOutputPage); }

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  // The ANSI argv cannot spell every name, the wide command line can; when it cannot be split,
  // argv is returned as it is.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; i++) args.push_back(ToUtf8(wide[i], -1).c_str());
  LocalFree(wide);
  return args;
}

void PrepareStdio(bool utf8_console) {
  // Binary mode stops the C runtime from turning \n into \r\n on output and dropping \r on input.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  DWORD mode;
  // GetConsoleMode fails when stdout is redirected, so only a real console gets UTF-8 and file or
  // pipe output is left alone.
  if (utf8_console && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    savedOutputPage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreConsole);
  }
}

bool ArgumentsAreUtf8() { return true; }

bool StderrIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool ReadWholeFile(const std::string& path, std::string* data, std::string* error) {
  HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return false;
  }
  bool ok = ReadAll(file, data, error);
  CloseHandle(file);
  return ok;
}

std::FILE* OpenForReading(const std::string& path) { return _wfopen(ToWide(path).c_str(), L"rb"); }

bool ReadStandardInput(std::string* data, std::string* error) {
  return ReadAll(GetStdHandle(STD_INPUT_HANDLE), data, error);
}

int ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

void SetEnvironment(const char* name, const std::string& value) {
  SetEnvironmentVariableW(ToWide(name).c_str(), ToWide(value).c_str());
}

}  // namespace velmora_cli
