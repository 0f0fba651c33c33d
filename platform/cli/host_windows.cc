#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "platform/cli/host.h"
#include "platform/cli/windows_strings.h"

// Where an install puts the dictionary, relative to the command's folder.
#ifndef VELMORA_INSTALLED_DICTIONARY
#define VELMORA_INSTALLED_DICTIONARY "../share/velmora/system"
#endif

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

bool ArgumentsAreUtf8() { return true; }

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
  // The library's rule: the variable when set and not empty.
  wchar_t named[32768];
  DWORD n = GetEnvironmentVariableW(L"VELMORA_DICT_DIR", named, 32768);
  if (n > 0 && n < 32768) return ToUtf8(named, static_cast<int>(n));
  std::string folder = ExecutableDirectory();
  if (folder.empty()) return folder;
  std::string beside = folder + "\\system";
  std::string installed = folder + "\\" + VELMORA_INSTALLED_DICTIONARY;
  for (char& c : installed) c = c == '/' ? '\\' : c;
  DWORD besideAttributes = GetFileAttributesW(ToWide(beside).c_str());
  DWORD installedAttributes = GetFileAttributesW(ToWide(installed).c_str());
  auto isFolder = [](DWORD a) {
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  if (isFolder(besideAttributes) || !isFolder(installedAttributes)) return beside;
  // An installed command: the variable tells the library, and the workers.
  SetEnvironmentVariableW(L"VELMORA_DICT_DIR", ToWide(installed).c_str());
  return installed;
}

}  // namespace velmora_cli
