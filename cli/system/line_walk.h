// The byte walk behind readLine (host.h), the same on every system; each
// system's host file locks the stream and gives its unlocked byte reader.
#ifndef VELMORA_CLI_SYSTEM_LINE_WALK_H_
#define VELMORA_CLI_SYSTEM_LINE_WALK_H_

#include <cstdio>
#include <string>

namespace velmora_cli {

template <typename ReadByte>
bool walkLine(std::FILE* file, std::string* line, size_t* size, ReadByte readByte) {
  line->clear();
  *size = 0;
  int c;
  while ((c = readByte(file)) != EOF) {
    ++*size;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  return c == '\n' || (*size > 0 && !std::ferror(file));
}

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_LINE_WALK_H_
