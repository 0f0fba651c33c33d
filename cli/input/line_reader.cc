#include "cli/input/line_reader.h"

#include "cli/system/host.h"

namespace velmora_cli {

bool LineReader::next(std::string* line, size_t* size) {
  // Lines are read with their length, never with fgets: a NUL byte must not
  // cut a line there and glue the next line to it.
  if (readLine(file_, line, size)) return true;
  if (std::ferror(file_)) failed_ = true;
  return false;
}

void LineReader::skipRest() {
  int c;
  while ((c = std::getc(file_)) != EOF && c != '\n') {
  }
  if (std::ferror(file_)) failed_ = true;
}

}  // namespace velmora_cli
