// Builds without the HTTP service (Windows, or no cpp-httplib).
#include <cstdio>

#include "cli/service/serve.h"

namespace velmora_cli {

int runServe(const Options&, const char*) {
  std::fputs("velmora: serve is not part of this build (it needs cpp-httplib and POSIX)\n", stderr);
  return 2;
}

}  // namespace velmora_cli
