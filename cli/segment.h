// The "segment" command: the segmenter's words of each input line, through
// nlpe/nlpe.h (Dict_Init on the dictionary folder, then HS_Word_Sect).
#ifndef VELMORA_CLI_SEGMENT_H_
#define VELMORA_CLI_SEGMENT_H_

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/output.h"

namespace velmora_cli {

// The words of one GBK line (no line break in it), blank tokens dropped;
// none when the segmenter refuses the line.
std::vector<std::string> cutLine(const std::string& line);

// The words of each line of a GBK text, a '\r' before a line break
// dropped; nothing after a final line break.
std::vector<std::vector<std::string>> cutLines(const std::string& gbk);

// Returns the exit status.
int runSegment(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SEGMENT_H_
