#include <windows.h>

#include <new>

#include "platform/exe_path.h"

namespace velmora {

const char kPathSeparator = '\\';

namespace {

// Longest path the wide functions give, terminator included.
const DWORD kWidePathSize = 32768;

// Converts `wide` to UTF-8; false when it does not fit.
bool toUtf8(const wchar_t* wide, char* buffer, size_t capacity) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, static_cast<int>(capacity), nullptr,
                              nullptr);
  if (n <= 0) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

// Converts `wide` to the ANSI code page, only when no character is lost.
bool toAnsi(const wchar_t* wide, char* buffer, size_t capacity) {
  int size = static_cast<int>(capacity);
  int n;
  if (GetACP() == CP_UTF8) {
    // The UTF-8 code page spells everything and refuses the lossy-flag query.
    n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, size, nullptr, nullptr);
  } else {
    BOOL lossy = FALSE;
    n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer, size, nullptr, &lossy);
    if (lossy) n = 0;
  }
  if (n <= 0) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

// The narrow form of an existing or new path: as it is when the ANSI code
// page spells it and it fits, else its short name (which needs the path to
// exist), else nothing.
bool narrowPath(const wchar_t* wide, char* buffer, size_t capacity) {
  if (toAnsi(wide, buffer, capacity)) return true;
  wchar_t shortPath[kPathBufferSize];
  DWORD n = GetShortPathNameW(wide, shortPath, kPathBufferSize);
  if (n == 0 || n >= kPathBufferSize) return false;
  return toAnsi(shortPath, buffer, capacity);
}

// A path in `form`: narrow as narrowPath gives it, or UTF-8.
bool formPath(const wchar_t* wide, char* buffer, size_t capacity, PathForm form) {
  return form == kUtf8Path ? toUtf8(wide, buffer, capacity) : narrowPath(wide, buffer, capacity);
}

size_t executablePathIn(char* buffer, size_t capacity, PathForm form) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  wchar_t* wide = new (std::nothrow) wchar_t[kWidePathSize];
  if (wide == nullptr) return 0;
  // No module handle: the path of the executable, not of this DLL.
  DWORD n = GetModuleFileNameW(nullptr, wide, kWidePathSize);
  // A path cut to fit is reported as the full size; treat it as none.
  bool ok = n > 0 && n < kWidePathSize && formPath(wide, buffer, capacity, form);
  delete[] wide;
  if (!ok) {
    buffer[0] = '\0';
    return 0;
  }
  size_t length = 0;
  while (buffer[length] != '\0') length++;
  return length;
}

PathLookup environmentPathIn(const char* name, char* buffer, size_t capacity, PathForm form) {
  if (buffer == nullptr || capacity == 0) return kPathUnusable;
  buffer[0] = '\0';
  wchar_t wideName[64];
  size_t i = 0;
  for (; name[i] != '\0' && i + 1 < sizeof(wideName) / sizeof(wideName[0]); i++) {
    wideName[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
  }
  wideName[i] = L'\0';
  wchar_t* value = new (std::nothrow) wchar_t[kWidePathSize];
  if (value == nullptr) return kPathUnusable;
  // The process environment, not one C runtime's copy of it: a host built
  // with another runtime sets it there too.
  DWORD n = GetEnvironmentVariableW(wideName, value, kWidePathSize);
  PathLookup result;
  if (n == 0) {
    result = kPathAbsent;  // unset, or set to the empty string
  } else if (n >= kWidePathSize) {
    result = kPathUnusable;
  } else {
    result = formPath(value, buffer, capacity, form) ? kPathFound : kPathUnusable;
  }
  delete[] value;
  return result;
}

}  // namespace

size_t executablePath(char* buffer, size_t capacity) {
  return executablePathIn(buffer, capacity, kNarrowPath);
}

size_t executablePathUtf8(char* buffer, size_t capacity) {
  return executablePathIn(buffer, capacity, kUtf8Path);
}

PathLookup environmentPath(const char* name, char* buffer, size_t capacity) {
  return environmentPathIn(name, buffer, capacity, kNarrowPath);
}

PathLookup environmentPathUtf8(const char* name, char* buffer, size_t capacity) {
  return environmentPathIn(name, buffer, capacity, kUtf8Path);
}

bool isFolder(const char* path, PathForm form) {
  DWORD attributes;
  if (form == kNarrowPath) {
    attributes = GetFileAttributesA(path);
  } else {
    int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0) return false;
    wchar_t* wide = new (std::nothrow) wchar_t[static_cast<size_t>(n)];
    if (wide == nullptr) return false;
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, n);
    attributes = GetFileAttributesW(wide);
    delete[] wide;
  }
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace velmora
