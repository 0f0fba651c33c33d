// The "segment" command: the segmenter's words of each input line in the
// mode asked for (cli/job/cutter.h), with their tags and places when asked,
// written with a delimiter between them.
#ifndef VELMORA_CLI_SEGMENT_COMMAND_H_
#define VELMORA_CLI_SEGMENT_COMMAND_H_

#include "cli/options.h"
#include "cli/system/standard_output.h"

namespace velmora_cli {

// Returns the exit status.
int runSegment(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SEGMENT_COMMAND_H_
