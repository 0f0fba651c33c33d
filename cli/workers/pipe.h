// Frames (cli/workers/wire.h) over blocking pipe ends, for the worker's side and the
// worker's set-up. The byte transfers are each system's (process_posix.cc,
// process_windows.cc); the rest is the same everywhere.
#ifndef VELMORA_CLI_WORKERS_PIPE_H_
#define VELMORA_CLI_WORKERS_PIPE_H_

#include <stddef.h>

#include <functional>
#include <string>

#include "cli/workers/wire.h"

namespace velmora_cli {

// One end of a pipe: a file descriptor, or a Windows HANDLE.
#ifdef _WIN32
typedef void* PipeEnd;
#else
typedef int PipeEnd;
#endif

// Writes all `size` bytes; false when the pipe breaks.
bool writeToPipe(PipeEnd end, const char* data, size_t size);
// Reads exactly `size` bytes; false at the end of the input or when the
// writer is gone.
bool readFromPipe(PipeEnd end, char* data, size_t size);

// Reads what the pipe holds, waiting only when it holds nothing: between 1
// and `size` bytes; 0 at the end of the input or when the writer is gone.
size_t readSomeFromPipe(PipeEnd end, char* data, size_t size);

bool writeFrame(PipeEnd end, FrameKind kind, const std::string& body);
// False at the end of the input, when the pipe breaks or when the bytes are
// no frame.
bool readFrame(PipeEnd end, FrameKind* kind, std::string* body);

// A worker's loop: for each kTask frame from `in`, a kTaken frame and then
// the kResult frame of `work` on `out`, until the input ends. False when a
// pipe broke or something other than a task arrived. A result goes out in
// one write with the kTaken of the next task when that task is already
// here, so the parent wakes once per task.
bool serveTasks(PipeEnd in, PipeEnd out,
                const std::function<std::string(const std::string&)>& work);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_PIPE_H_
