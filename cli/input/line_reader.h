// Line-by-line reading of JSONL input. Every byte belongs to exactly one line,
// NUL bytes included, and a line is handed out as soon as its '\n' arrives,
// so the tool can sit in a pipe as a filter.
#ifndef VELMORA_CLI_INPUT_LINE_READER_H_
#define VELMORA_CLI_INPUT_LINE_READER_H_

#include <cstdio>
#include <string>

namespace velmora_cli {

class LineReader {
 public:
  // Does not take ownership of `file`.
  explicit LineReader(std::FILE* file) : file_(file) {}

  // The next line without its '\n' (a '\r' before it stays), and its size in
  // the stream with the '\n'. False at the end of the stream or on a read
  // error (then failed() is true); a last line without '\n' still counts.
  bool next(std::string* line, size_t* size);
  bool failed() const { return failed_; }

  // Passes over the rest of the current line (after next() ran out of
  // memory on it), so the line after it is read next.
  void skipRest();

 private:
  std::FILE* file_;
  bool failed_ = false;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_INPUT_LINE_READER_H_
