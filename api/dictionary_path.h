// The segmentation dictionary lives in the folder "system" beside the host
// executable.
#ifndef VELMORA_API_DICTIONARY_PATH_H_
#define VELMORA_API_DICTIONARY_PATH_H_

#include <cstddef>

namespace velmora {

// Size of the path buffer, terminator included.
const size_t kPathBufferSize = 260;

// Turns the executable path in `path` (a NUL-terminated string of a
// kPathBufferSize buffer) into its folder joined with "system", in place:
// the string is cut at the last `separator` (which goes) and separator +
// "system" is appended. False, with `path` left unchanged, when there is no
// separator or the result would not fit the buffer.
bool makeDictionaryDirectory(char* path, char separator);

}  // namespace velmora

#endif  // VELMORA_API_DICTIONARY_PATH_H_
