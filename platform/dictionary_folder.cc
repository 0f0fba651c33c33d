#include "platform/dictionary_folder.h"

#include <cstring>

namespace velmora {

const char kDictionaryVariable[] = "VELMORA_DICT_DIR";

namespace {

const char kFolderName[] = "system";
// From the commands' folder (bin/) to the installed data; '/' stands for the
// system's separator.
const char kInstalledFolder[] = "../share/velmora/system";

// Appends `tail` to the string in `path`, with '/' as `separator`; false,
// with `path` unchanged, when it does not fit.
bool appendPath(char* path, size_t capacity, const char* tail, char separator) {
  size_t length = std::strlen(path);
  size_t tailLength = std::strlen(tail);
  if (length + tailLength + 1 > capacity) return false;
  for (size_t i = 0; i <= tailLength; i++) path[length + i] = tail[i] == '/' ? separator : tail[i];
  return true;
}

}  // namespace

size_t executableFolder(char* buffer, size_t capacity, PathForm form) {
  size_t length =
      form == kUtf8Path ? executablePathUtf8(buffer, capacity) : executablePath(buffer, capacity);
  if (length == 0) return 0;
  char* last = std::strrchr(buffer, kPathSeparator);
  if (last == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  // The root keeps its separator.
  if (last == buffer) last++;
  *last = '\0';
  return static_cast<size_t>(last - buffer);
}

bool makeDictionaryDirectory(char* path, size_t capacity, char separator) {
  char* last = std::strrchr(path, separator);
  if (last == nullptr) return false;
  size_t folderLength = static_cast<size_t>(last - path) + 1;
  if (folderLength + sizeof(kFolderName) > capacity) return false;
  std::memcpy(last + 1, kFolderName, sizeof(kFolderName));
  return true;
}

bool findDictionaryDirectory(char* path, size_t capacity,
                             ExecutablePathFunction executablePathSource,
                             EnvironmentPathFunction environmentPathSource) {
  switch (environmentPathSource(kDictionaryVariable, path, capacity)) {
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
  if (executablePathSource(path, capacity) == 0) return false;
  return makeDictionaryDirectory(path, capacity, kPathSeparator);
}

bool dictionaryFolder(char* path, size_t capacity, PathForm form) {
  if (form == kUtf8Path)
    return findDictionaryDirectory(path, capacity, executablePathUtf8, environmentPathUtf8);
  return findDictionaryDirectory(path, capacity, executablePath, environmentPath);
}

bool commandDictionaryFolder(char* path, size_t capacity, PathForm form, bool* installed) {
  *installed = false;
  if (!dictionaryFolder(path, capacity, form) || isFolder(path, form)) return path[0] != '\0';
  // A folder the host named is used as it is, there or not.
  char probe[1];
  EnvironmentPathFunction variable = form == kUtf8Path ? environmentPathUtf8 : environmentPath;
  if (variable(kDictionaryVariable, probe, sizeof(probe)) != kPathAbsent) return true;
  // No "system" beside the executable: the installed folder when it exists.
  size_t cut = std::strlen(path) - (sizeof(kFolderName) - 1);
  path[cut] = '\0';
  if (appendPath(path, capacity, kInstalledFolder, kPathSeparator) && isFolder(path, form)) {
    *installed = true;
    return true;
  }
  std::memcpy(path + cut, kFolderName, sizeof(kFolderName));
  return true;
}

}  // namespace velmora
