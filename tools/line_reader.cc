#include "tools/line_reader.h"

namespace velmora_cli {

bool LineReader::next(std::string* line, size_t* size) {
  line->clear();
  *size = 0;
  // getc, not fgets: fgets gives no length, so a NUL byte would cut the
  // line there and glue the next line to it.
  for (;;) {
    int c = std::getc(file_);
    if (c == EOF) {
      if (std::ferror(file_)) failed_ = true;
      return !failed_ && *size > 0;
    }
    ++*size;
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
}

}  // namespace velmora_cli
