// Builds without the HTTP service (Windows, or no cpp-httplib).
#include "cli/service/serve.h"
#include "cli/system/note.h"

namespace velmora_cli {

ServeEnd runServe(const ServeSettings&, const char*) {
  note("serve is not part of this build (it needs cpp-httplib and POSIX)");
  return ServeEnd::kNotBuilt;
}

}  // namespace velmora_cli
