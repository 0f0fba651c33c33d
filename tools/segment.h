// The "segment" command: the segmenter's words of each input line, through
// nlpe/nlpe.h (Dict_Init on the dictionary folder, then HS_Word_Sect).
#ifndef VELMORA_TOOLS_SEGMENT_H_
#define VELMORA_TOOLS_SEGMENT_H_

#include "tools/options.h"
#include "tools/output.h"

namespace velmora_cli {

// Returns the exit status.
int runSegment(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SEGMENT_H_
