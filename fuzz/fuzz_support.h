// What both fuzz targets need: a hard stop on a broken promise, and the
// dictionary folder beside the running executable.
#ifndef VELMORA_FUZZ_FUZZ_SUPPORT_H_
#define VELMORA_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/exe_path.h"

// Unlike assert() this stays in every build type; libFuzzer records the
// input that led here as a crash.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace velmora {
namespace fuzz {

// Writes "<folder of this executable>/system" into `path`; false when the
// executable's path cannot be had.
inline bool dictionaryFolder(char* path, size_t capacity) {
  if (executablePath(path, capacity) == 0) return false;
  char* last = std::strrchr(path, kPathSeparator);
  const char kFolder[] = "system";
  if (last == nullptr || static_cast<size_t>(last - path) + sizeof(kFolder) + 1 > capacity)
    return false;
  std::memcpy(last + 1, kFolder, sizeof(kFolder));
  return true;
}

}  // namespace fuzz
}  // namespace velmora

#endif  // VELMORA_FUZZ_FUZZ_SUPPORT_H_
