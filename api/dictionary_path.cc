#include "api/dictionary_path.h"

#include <cstring>

namespace velmora {

const char kDictionaryVariable[] = "VELMORA_DICT_DIR";

bool makeDictionaryDirectory(char* path, char separator) {
  const char kFolder[] = "system";
  char* last = std::strrchr(path, separator);
  if (last == nullptr) return false;
  size_t folderLength = static_cast<size_t>(last - path);
  // folder + separator + "system" + NUL must fit.
  if (folderLength + 1 + (sizeof(kFolder) - 1) + 1 > kPathBufferSize) return false;
  last[0] = separator;
  std::memcpy(last + 1, kFolder, sizeof(kFolder));
  return true;
}

bool findDictionaryDirectory(char* path, ExecutablePathFunction executablePathSource,
                             EnvironmentPathFunction environmentPathSource) {
  switch (environmentPathSource(kDictionaryVariable, path, kPathBufferSize)) {
    case kPathFound:
      return true;
    case kPathUnusable:
      // The host asked for that folder: falling back to another one would
      // hide the mistake.
      path[0] = '\0';
      return false;
    case kPathAbsent:
      break;
  }
  path[0] = '\0';
  if (executablePathSource(path, kPathBufferSize) == 0) return false;
  return makeDictionaryDirectory(path, kPathSeparator);
}

}  // namespace velmora
