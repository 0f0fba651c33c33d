// Standard output as the commands write it. A reader that goes away
// (`velmora ... | head`) is no failure: writing stops, nothing is reported,
// and the exit status is what the documents written so far earned, with one
// job or many. Any other failed write (a full disk, a closed stream) is an
// error reported once at the end.
#ifndef VELMORA_CLI_SYSTEM_STANDARD_OUTPUT_H_
#define VELMORA_CLI_SYSTEM_STANDARD_OUTPUT_H_

#include <cstddef>

namespace velmora_cli {

struct OutputState {
  bool readerGone = false;
  bool failed = false;
  int error = 0;  // errno of the first failed write
};

// Writes `size` bytes to standard output and, when `flush`, flushes it.
// False once the output stopped (its reader is gone or a write failed):
// then nothing more is written.
bool writeOutput(const char* data, size_t size, bool flush, OutputState* state);

// True while the output takes more.
inline bool outputOpen(const OutputState& state) { return !state.readerGone && !state.failed; }

// Flushes standard output. False (with a message) when a write failed for
// any reason but a reader that went away.
bool finishOutput(OutputState* state);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_STANDARD_OUTPUT_H_
