/*
 * writeOutput and finishOutput share one OutputState: the first failure stops every later write, a
 * departed reader is recorded silently, and any other error keeps its errno for the single message
 * that finishOutput writes.
 */
#include "cli/system/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/system/host.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

// Records how the write or flush that just failed failed.
void noteFailure(OutputState* state) {
  int error = errno;
  if (readerGone(error)) {
    state->readerGone = true;
  } else if (!state->failed) {
    state->failed = true;
    state->error = error;
  }
}

}  // namespace

bool writeOutput(const char* data, size_t size, bool flush, OutputState* state) {
  if (!outputOpen(*state)) return false;
  // Cleared so that a failure which sets no errno leaves error 0, and the message then carries no
  // reason.
  errno = 0;
  // ferror also catches a failure left by an earlier buffered write.
  if (std::fwrite(data, 1, size, stdout) != size || (flush && std::fflush(stdout) != 0) ||
      std::ferror(stdout)) {
    noteFailure(state);
    return false;
  }
  return true;
}

bool finishOutput(OutputState* state) {
  if (outputOpen(*state)) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) noteFailure(state);
  }
  if (!state->failed) return true;
  std::string why = "cannot write the output";
  if (state->error != 0) why += std::string(": ") + std::strerror(state->error);
  note(why);
  return false;
}

}  // namespace velmora_cli
