// Windows has no fork: batches run in this one process (--jobs is accepted
// and ignored; the caller says so).
#include "platform/cli/process.h"

namespace velmora_cli {

bool WorkersSupported() { return false; }

bool RunInWorkers(int, const NextTask&, const Work&, const Emit&, const Lost&, std::string* error) {
  *error = "worker processes are not available on Windows";
  return false;
}

}  // namespace velmora_cli
