#include "api/dictionary_path.h"

#include <cstring>

namespace velmora {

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

}  // namespace velmora
