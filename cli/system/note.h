// The command's lines for standard error: "velmora: TEXT", warnings being
// "velmora: warning: TEXT". Every part of the command writes them through
// here, or keeps one made by noteLine for a result to carry.
#ifndef VELMORA_CLI_SYSTEM_NOTE_H_
#define VELMORA_CLI_SYSTEM_NOTE_H_

#include <string>

namespace velmora_cli {

// "velmora: TEXT\n".
std::string noteLine(const std::string& text);
// Writes noteLine(text) to standard error.
void note(const std::string& text);
// Writes noteLine("warning: " + text) to standard error.
void warn(const std::string& text);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_NOTE_H_
