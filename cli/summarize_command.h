// The "summarize" and "keywords" commands: one run over the inputs, each
// document's summary or its keywords.
#ifndef VELMORA_CLI_SUMMARIZE_COMMAND_H_
#define VELMORA_CLI_SUMMARIZE_COMMAND_H_

#include "cli/options.h"
#include "cli/system/standard_output.h"

namespace velmora_cli {

// Returns the exit status.
int runSummarize(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SUMMARIZE_COMMAND_H_
