// Where the library looks for the segmentation dictionary: the folder named
// by the environment variable VELMORA_DICT_DIR when it is set and not empty,
// else the folder "system" beside the host executable.
#ifndef VELMORA_API_DICTIONARY_PATH_H_
#define VELMORA_API_DICTIONARY_PATH_H_

#include <cstddef>

#include "platform/exe_path.h"

namespace velmora {

// The variable that names the dictionary folder.
extern const char kDictionaryVariable[];

// Writes the executable's path into a buffer; see platform/exe_path.h.
typedef size_t (*ExecutablePathFunction)(char* buffer, size_t capacity);
// Reads an environment variable as a path; see platform/exe_path.h.
typedef PathLookup (*EnvironmentPathFunction)(const char* name, char* buffer, size_t capacity);

// Turns the executable path in `path` (a NUL-terminated string of a
// kPathBufferSize buffer) into its folder joined with "system", in place:
// the string is cut at the last `separator` (which goes) and separator +
// "system" is appended. False, with `path` left unchanged, when there is no
// separator or the result would not fit the buffer.
bool makeDictionaryDirectory(char* path, char separator);

// Writes the dictionary folder into `path` (kPathBufferSize bytes), from the
// variable when it is set and not empty, else from the executable's path.
// False when the variable's value is unusable (too long, or a name the
// narrow file functions cannot open; the executable's folder is then not
// tried) or the executable's path cannot be had or does not fit.
bool findDictionaryDirectory(char* path, ExecutablePathFunction executablePathSource,
                             EnvironmentPathFunction environmentPathSource);

}  // namespace velmora

#endif  // VELMORA_API_DICTIONARY_PATH_H_
