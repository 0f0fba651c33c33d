// Where the segmentation dictionary is: the folder named by the environment
// variable VELMORA_DICT_DIR when it is set and not empty, else the folder
// "system" beside the host executable. The library, the commands, the
// fuzzers and the tests all ask here.
#ifndef VELMORA_PLATFORM_DICTIONARY_FOLDER_H_
#define VELMORA_PLATFORM_DICTIONARY_FOLDER_H_

#include <cstddef>

#include "platform/exe_path.h"

namespace velmora {

// The variable that names the dictionary folder.
extern const char kDictionaryVariable[];

// Writes the executable's path into a buffer; see platform/exe_path.h.
typedef size_t (*ExecutablePathFunction)(char* buffer, size_t capacity);
// Reads an environment variable as a path; see platform/exe_path.h.
typedef PathLookup (*EnvironmentPathFunction)(const char* name, char* buffer, size_t capacity);

// Writes the folder of the running executable, without a trailing
// separator, into `buffer` (`capacity` bytes) and returns its length; 0, with
// the empty string, when its path cannot be had or does not fit.
size_t executableFolder(char* buffer, size_t capacity, PathForm form);

// Turns the executable path in `path` (a NUL-terminated string in a buffer of
// `capacity` bytes) into its folder joined with "system", in place: the
// string is cut at the last `separator` (which stays) and "system" is
// appended. False, with `path` left unchanged, when there is no separator or
// the result would not fit.
bool makeDictionaryDirectory(char* path, size_t capacity, char separator);

// Writes the dictionary folder into `path` (`capacity` bytes), from the
// variable when it is set and not empty, else from the executable's path.
// False when the variable's value is unusable (too long, or a name the
// narrow file functions cannot open; the executable's folder is then not
// tried: the host asked for that folder) or the executable's path cannot be
// had or does not fit. The sources are parameters so tests can stand in.
bool findDictionaryDirectory(char* path, size_t capacity,
                             ExecutablePathFunction executablePathSource,
                             EnvironmentPathFunction environmentPathSource);

// findDictionaryDirectory over the system's own sources, in `form`.
bool dictionaryFolder(char* path, size_t capacity, PathForm form);

// The folder an installed command uses: dictionaryFolder, except that when
// the variable is unset and there is no "system" beside the executable but
// the installed one (../share/velmora/system from the executable's folder)
// exists, that one, with *installed set. The library does not know the
// installed folder: a command that uses it names it in the variable.
bool commandDictionaryFolder(char* path, size_t capacity, PathForm form, bool* installed);

}  // namespace velmora

#endif  // VELMORA_PLATFORM_DICTIONARY_FOLDER_H_
