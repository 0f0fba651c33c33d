#include <windows.h>

#include "platform/exe_path.h"

namespace velmora {

const char kPathSeparator = '\\';

size_t executablePath(char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  // No module handle: the path of the executable, not of this DLL.
  DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(capacity));
  // A path cut to fit is reported as the full capacity; treat it as none.
  if (n == 0 || n >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  return n;
}

}  // namespace velmora
