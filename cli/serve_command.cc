#include "cli/serve_command.h"

#include "cli/exit_status.h"
#include "cli/service/serve.h"

namespace velmora_cli {

int runServeCommand(const Options& options) {
  ServeSettings settings;
  settings.host = options.host;
  settings.port = options.port;
  settings.jobs = options.jobs;
  settings.queueLimit = options.queueLimit;
  settings.bodyLimit = options.bodyLimit;
  settings.timeout = options.timeout;
  settings.accessLog = options.accessLog;
  switch (runServe(settings, VELMORA_VERSION)) {
    case ServeEnd::kStopped:
      return kExitOk;
    case ServeEnd::kFailed:
      return kExitFailed;
    case ServeEnd::kNotBuilt:
      return kExitUsage;
    case ServeEnd::kCannotStart:
      break;
  }
  return kExitSetup;
}

}  // namespace velmora_cli
