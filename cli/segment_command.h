// The "segment" command: the segmenter's words of each input line, through
// nlpe/nlpe.h (Dict_Init on the dictionary folder, then HS_Word_Sect).
#ifndef VELMORA_CLI_SEGMENT_H_
#define VELMORA_CLI_SEGMENT_H_

#include <cstddef>
#include <functional>
#include <string>

#include "cli/options.h"
#include "cli/system/standard_output.h"

namespace velmora_cli {

// The command's one cut of UTF-8 text, also the service's: each line
// (without its '\n' and a '\r' before it; nothing after a final '\n') is cut
// in GBK and every word handed back as its own UTF-8 bytes, blank tokens
// included, so a character GBK lacks (an emoji) passes through as one token.
// `word` gets each word of a line as its place in that line, `lineEnd` the
// end of each line. False when the segmenter fails.
using WordVisitor = std::function<void(const std::string& line, size_t start, size_t size)>;
bool cutUtf8(const std::string& utf8, const WordVisitor& word,
             const std::function<void()>& lineEnd);

// Returns the exit status.
int runSegment(const Options& options, OutputState* output);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SEGMENT_H_
