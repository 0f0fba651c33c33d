/*
 * Builds each standard-error line in full, so note writes it with a single fwrite.
 */
#include "cli/system/note.h"

#include <cstdio>

namespace velmora_cli {

std::string noteLine(const std::string& text) { return "velmora: " + text + "\n"; }

void note(const std::string& text) {
  std::string line = noteLine(text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void warn(const std::string& text) { note("warning: " + text); }

}  // namespace velmora_cli
