/*
 * POSIX side of the path lookups: the executable's path from /proc/self/exe, environment paths
 * copied from getenv, and folder checks through stat. Paths are bytes as they are, so each UTF-8
 * function calls its narrow twin and isFolder ignores the form.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/exe_path.h"

namespace velmora {

const char kPathSeparator = '/';

size_t executablePath(char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  ssize_t n = readlink("/proc/self/exe", buffer, capacity);
  // readlink does not terminate; a result that fills the buffer may be cut.
  if (n <= 0 || static_cast<size_t>(n) >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  return static_cast<size_t>(n);
}

PathLookup environmentPath(const char* name, char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return kPathUnusable;
  buffer[0] = '\0';
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return kPathAbsent;
  size_t length = std::strlen(value);
  // A value of exactly capacity bytes has no room for its NUL, so it counts as unusable.
  if (length >= capacity) return kPathUnusable;
  std::memcpy(buffer, value, length + 1);
  return kPathFound;
}

size_t executablePathUtf8(char* buffer, size_t capacity) {
  return executablePath(buffer, capacity);
}

PathLookup environmentPathUtf8(const char* name, char* buffer, size_t capacity) {
  return environmentPath(name, buffer, capacity);
}

bool isFolder(const char* path, PathForm) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace velmora
