/*
 * Maps how the HTTP service ended to the command's exit status; a failure to start, like any value
 * not listed, returns kExitSetup.
 */
#include "cli/serve_command.h"

#include "cli/exit_status.h"
#include "cli/service/serve.h"
#include "cli/settings_from_options.h"

namespace velmora_cli {

int runServeCommand(const Options& options) {
  switch (runServe(serveSettingsOf(options), VELMORA_VERSION)) {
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
