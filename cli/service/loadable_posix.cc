// cli/service/loadable.h on dlopen.
#include <dlfcn.h>
#include <unistd.h>

#include "cli/service/loadable.h"

namespace velmora_cli {

bool isReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

void* loadFunction(const std::string& path, const char* name, std::string* error) {
  // Local: the module's symbols (its copies of the command's code among
  // them) stay its own.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The system names the file at fault, which may be a library this one
    // needs: then it is said whose.
    const char* why = dlerror();
    *error = why == nullptr ? path + ": cannot be loaded" : why;
    if (error->compare(0, path.size(), path) != 0) *error = path + ": " + *error;
    return nullptr;
  }
  void* function = dlsym(library, name);
  if (function == nullptr) *error = path + ": no function " + name;
  return function;
}

}  // namespace velmora_cli
