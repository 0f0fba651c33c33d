// The worker pipe's framing, the same on every system: a frame is the
// length as 8 bytes in host order (both ends are this program) followed by
// that many bytes.
#ifndef VELMORA_CLI_FRAME_H_
#define VELMORA_CLI_FRAME_H_

#include <cstddef>
#include <functional>
#include <string>

namespace velmora_cli {

// One end of a pipe: a file descriptor, or a Windows HANDLE.
#ifdef _WIN32
typedef void* PipeEnd;
#else
typedef int PipeEnd;
#endif

// Writes all `size` bytes; false when the pipe breaks. Each system has its own
// (process_posix.cc, process_windows.cc).
bool writeToPipe(PipeEnd end, const char* data, size_t size);
// Reads exactly `size` bytes; false at the end of the input or when the
// writer is gone.
bool readFromPipe(PipeEnd end, char* data, size_t size);

bool writeFrame(PipeEnd end, const std::string& bytes);
// False at the end of the input, when the pipe breaks or when the length
// cannot be held (garbage from a dying worker).
bool readFrame(PipeEnd end, std::string* bytes);

// A worker's loop: answers each framed task from `in` with the framed result
// of `work` on `out` until the input ends; false when the output breaks.
bool serveFrames(PipeEnd in, PipeEnd out,
                 const std::function<std::string(const std::string&)>& work);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_FRAME_H_
