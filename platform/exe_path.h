// The host executable's path and the platform's path separator.
#ifndef VELMORA_PLATFORM_EXE_PATH_H_
#define VELMORA_PLATFORM_EXE_PATH_H_

#include <cstddef>

namespace velmora {

// The separator between folder names: '\\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// Writes the full path of the process's executable file (the host program,
// not this library) into `buffer` as a NUL-terminated string and returns its
// length. Returns 0 and leaves `buffer` holding the empty string when no path
// can be obtained or it does not fit in `capacity` bytes with its NUL.
size_t executablePath(char* buffer, size_t capacity);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_EXE_PATH_H_
