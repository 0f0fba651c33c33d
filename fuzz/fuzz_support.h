// What both fuzz targets need: a hard stop on a broken promise, and the
// dictionary folder.
#ifndef VELMORA_FUZZ_FUZZ_SUPPORT_H_
#define VELMORA_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>

#include "platform/dictionary_folder.h"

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

// Writes the dictionary folder the library uses into `path`; false when it
// cannot be had.
inline bool dictionaryFolder(char* path, size_t capacity) {
  return velmora::dictionaryFolder(path, capacity, kNarrowPath);
}

}  // namespace fuzz
}  // namespace velmora

#endif  // VELMORA_FUZZ_FUZZ_SUPPORT_H_
