#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "platform/cli/host.h"

namespace velmora_cli {

namespace {

std::string ToUtf8(const wchar_t* wide, int length) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring ToWide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
  return out;
}

std::string LastError() {
  DWORD code = GetLastError();
  wchar_t* message = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = n > 0 ? ToUtf8(message, static_cast<int>(n)) : std::string();
  if (message != nullptr) LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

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
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; i++) args.push_back(ToUtf8(wide[i], -1).c_str());
  LocalFree(wide);
  return args;
}

void PrepareStdio(bool utf8_console) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  DWORD mode;
  if (utf8_console && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    savedOutputPage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    std::atexit(RestoreConsole);
  }
}

bool StderrIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::string ExecutableDirectory() {
  std::wstring path(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return std::string();
  path.resize(n);
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return std::string();
  return ToUtf8(path.data(), static_cast<int>(slash));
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

std::string DictionaryDirectory() {
  std::string folder = ExecutableDirectory();
  return folder.empty() ? folder : folder + "\\" + "system";
}

}  // namespace velmora_cli
