/*
 * Implements host.h on Windows through Win32 handles and the console API. Arguments are read again
 * as UTF-16 from the process command line and turned into UTF-8 by windows_strings, which also
 * gives UTF-16 names to the file functions and the text of Win32 errors. Files and standard input
 * are read whole through one chunked reader. prepareStdio and restoreConsole share
 * savedOutputPage: the console's output code page is saved before it is switched to UTF-8, and it
 * is put back at exit.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "cli/system/host.h"
#include "cli/system/line_walk.h"
#include "cli/system/windows_strings.h"

namespace velmora_cli {

namespace {

bool readAll(HANDLE handle, std::string* data, std::string* error) {
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    // The last error is read right after the failed ReadFile, before any other call can replace
    // it.
    if (!ReadFile(handle, buffer, sizeof(buffer), &n, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return true;  // writer closed
      *error = lastError();
      return false;
    }
    if (n == 0) return true;
    data->append(buffer, n);
  }
}

UINT savedOutputPage = 0;
void restoreConsole() { SetConsoleOutputCP(savedOutputPage); }

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  // toUtf8 with length -1 counts the terminator, so each string ends in a NUL; building from c_str
  // drops it (L"ab" gives 3 bytes, kept as "ab").
  for (int i = 0; i < count; i++) args.push_back(toUtf8(wide[i], -1).c_str());
  LocalFree(wide);
  return args;
}

void prepareStdio(bool utf8Console) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  DWORD mode;
  // GetConsoleMode fails when standard output is a file or pipe, so redirected output never
  // changes the console code page, and restoreConsole is registered only after the page was saved.
  if (utf8Console && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    savedOutputPage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(restoreConsole);
  }
}

bool argumentsAreUtf8() { return true; }

bool stdoutTakesColor() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  // Asking also switches virtual-terminal processing on, and a console that refuses the flag
  // reports no colour.
  return GetConsoleMode(out, &mode) != 0 &&
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool stderrIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  // The visible window's width, not the buffer's: Left 0 and Right 119 give 120 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void ignoreClosedPipeSignal() {}

bool readerGone(int writeError) {
  // The C runtime calls a pipe without reader EPIPE or EINVAL (ERROR_NO_DATA).
  DWORD why = GetLastError();
  return writeError == EPIPE || why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE;
}

bool readWholeFile(const std::string& path, std::string* data, std::string* error) {
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = lastError();
    return false;
  }
  bool ok = readAll(file, data, error);
  CloseHandle(file);
  return ok;
}

std::FILE* openForReading(const std::string& path) { return _wfopen(toWide(path).c_str(), L"rb"); }

bool readStandardInput(std::string* data, std::string* error) {
  return readAll(GetStdHandle(STD_INPUT_HANDLE), data, error);
}

int processorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors < 1 ? 1 : static_cast<int>(info.dwNumberOfProcessors);
}

void setEnvironment(const char* name, const std::string& value) {
  SetEnvironmentVariableW(toWide(name).c_str(), toWide(value).c_str());
}

bool readLine(std::FILE* file, std::string* line, size_t* size) {
  // Unlocked however the walk ends (std::bad_alloc on a line too long for
  // memory).
  struct StreamLock {
    explicit StreamLock(std::FILE* f) : file(f) { _lock_file(file); }
    ~StreamLock() { _unlock_file(file); }
    std::FILE* file;
  } lock(file);
  return walkLine(file, line, size, [](std::FILE* f) { return _getc_nolock(f); });
}

}  // namespace velmora_cli
