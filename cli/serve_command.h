// The "serve" command's entry: the HTTP service of cli/service/, where the
// build has it.
#ifndef VELMORA_CLI_SERVE_COMMAND_H_
#define VELMORA_CLI_SERVE_COMMAND_H_

#include "cli/options.h"

namespace velmora_cli {

// Returns the exit status.
int runServeCommand(const Options& options);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVE_COMMAND_H_
