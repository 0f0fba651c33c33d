// Libraries loaded while the command runs, for the parts of it that need
// libraries the other commands must not wait for at start.
#ifndef VELMORA_CLI_SERVICE_LOADABLE_H_
#define VELMORA_CLI_SERVICE_LOADABLE_H_

#include <string>

namespace velmora_cli {

// Whether `path` (UTF-8) names a file this process may read.
bool isReadableFile(const std::string& path);

// Loads the library at `path`, binding every symbol now (so a library it
// needs that is missing fails here, not at a later call), and returns the
// address of its function `name`; null with the system's one-line reason in
// *error. The library stays loaded until the process ends.
void* loadFunction(const std::string& path, const char* name, std::string* error);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_LOADABLE_H_
