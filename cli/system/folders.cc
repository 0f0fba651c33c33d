// The command's own folder and its dictionary folder, from the rule in
// platform/dictionary_folder.h.
#include <string>

#include "cli/system/host.h"
#include "platform/dictionary_folder.h"

namespace velmora_cli {

// The buffer starts at kLongPathBufferSize bytes and is cut to the length that executableFolder
// returns.
std::string executableDirectory() {
  std::string folder(velmora::kLongPathBufferSize, '\0');
  folder.resize(velmora::executableFolder(&folder[0], folder.size(), velmora::kUtf8Path));
  return folder;
}

std::string dictionaryDirectory() {
  std::string folder(velmora::kLongPathBufferSize, '\0');
  bool installed = false;
  if (!velmora::commandDictionaryFolder(&folder[0], folder.size(), velmora::kUtf8Path, &installed))
    return std::string();
  // commandDictionaryFolder reports only success, so the length is taken from the first NUL it
  // leaves in the buffer.
  folder.resize(folder.find('\0'));
  if (installed) setEnvironment(velmora::kDictionaryVariable, folder);
  return folder;
}

// The same lookup as dictionaryDirectory in kNarrowPath spelling; it sets no environment variable,
// even for an installed command.
std::string libraryDictionaryDirectory() {
  std::string folder(velmora::kLongPathBufferSize, '\0');
  bool installed = false;
  if (!velmora::commandDictionaryFolder(&folder[0], folder.size(), velmora::kNarrowPath,
                                        &installed))
    return std::string();
  folder.resize(folder.find('\0'));
  return folder;
}

}  // namespace velmora_cli
