#include "cli/frame.h"

#include <stdint.h>

#include <new>

namespace velmora_cli {

bool writeFrame(PipeEnd end, const std::string& bytes) {
  // One write for the length and the bytes: a system call costs more than
  // the copy of a small frame.
  uint64_t size = bytes.size();
  std::string frame;
  frame.reserve(sizeof(size) + bytes.size());
  frame.append(reinterpret_cast<const char*>(&size), sizeof(size));
  frame += bytes;
  return writeToPipe(end, frame.data(), frame.size());
}

bool readFrame(PipeEnd end, std::string* bytes) {
  uint64_t size = 0;
  if (!readFromPipe(end, reinterpret_cast<char*>(&size), sizeof(size))) return false;
  if (size > bytes->max_size()) return false;
  try {
    bytes->assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  return size == 0 || readFromPipe(end, &(*bytes)[0], bytes->size());
}

bool serveFrames(PipeEnd in, PipeEnd out,
                 const std::function<std::string(const std::string&)>& work) {
  std::string task;
  while (readFrame(in, &task)) {
    if (!writeFrame(out, work(task))) return false;
  }
  return true;
}

}  // namespace velmora_cli
