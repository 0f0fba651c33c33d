// The "segment" command: the segmenter's words of each input line, through
// nlpe/nlpe.h (Dict_Init on the dictionary folder, then HS_Word_Sect).
#ifndef VELMORA_CLI_SEGMENT_H_
#define VELMORA_CLI_SEGMENT_H_

#include "cli/options.h"
#include "cli/output.h"

namespace velmora_cli {

// Returns the exit status.
int runSegment(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SEGMENT_H_
