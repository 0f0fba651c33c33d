// Paths from the operating system: the host executable's path, a path named
// by an environment variable, and whether a folder exists. Each comes in the
// narrow form the segmenter's file functions open and in UTF-8 for the
// command-line tools.
#ifndef VELMORA_PLATFORM_EXE_PATH_H_
#define VELMORA_PLATFORM_EXE_PATH_H_

#include <cstddef>

namespace velmora {

// Size of a path buffer, terminator included: MAX_PATH on Windows, where the
// segmenter opens narrow paths; the system's PATH_MAX elsewhere.
#ifdef _WIN32
const size_t kPathBufferSize = 260;
#else
const size_t kPathBufferSize = 4096;
#endif

// A buffer that holds any path the system gives in UTF-8: 32767 UTF-16
// units of 3 bytes each on Windows; elsewhere the longest environment string
// Linux accepts (the executable's path is shorter).
#ifdef _WIN32
const size_t kLongPathBufferSize = 3 * 32767 + 1;
#else
const size_t kLongPathBufferSize = 131072;
#endif

// The separator between folder names: '\\' on Windows, '/' elsewhere.
extern const char kPathSeparator;

// How a path is spelled. Narrow: what the segmenter's file functions open,
// on Windows the ANSI code page or, where that cannot spell a name, its short
// (8.3) name. UTF-8: what the command-line tools open and print. Elsewhere
// both are the path's bytes as they are.
enum PathForm { kNarrowPath, kUtf8Path };

// Writes the full path of the process's executable file (the host program,
// not this library) into `buffer` as a NUL-terminated string and returns its
// length. Returns 0 and leaves `buffer` holding the empty string when no path
// can be obtained or it does not fit in `capacity` bytes with its NUL.
// On Windows a path the ANSI code page cannot spell is given by its short
// (8.3) name.
size_t executablePath(char* buffer, size_t capacity);
// The same in UTF-8 (on Windows read as UTF-16, never shortened).
size_t executablePathUtf8(char* buffer, size_t capacity);

enum PathLookup {
  kPathAbsent,    // the variable is unset or empty
  kPathFound,     // `buffer` holds the path
  kPathUnusable,  // set, but too long for the buffer or (Windows) neither the
                  // ANSI code page nor a short name can spell it
};

// Reads the environment variable `name` (ASCII) as a path into `buffer`, a
// NUL-terminated string of at most `capacity` bytes; `buffer` holds the
// empty string unless the result is kPathFound. On Windows the value is read
// as UTF-16 and a name outside the ANSI code page is given by its short name.
PathLookup environmentPath(const char* name, char* buffer, size_t capacity);
// The same in UTF-8.
PathLookup environmentPathUtf8(const char* name, char* buffer, size_t capacity);

// True when `path`, spelled in `form`, names an existing folder.
bool isFolder(const char* path, PathForm form);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_EXE_PATH_H_
