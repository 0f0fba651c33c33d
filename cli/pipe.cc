#include "cli/pipe.h"

#include <stdint.h>

#include <new>

namespace velmora_cli {

namespace {

// Below this a frame goes in one write, header and body copied together: a
// system call costs more than the copy of a small frame.
const size_t kCopiedFrame = 64 << 10;

}  // namespace

bool writeFrame(PipeEnd end, FrameKind kind, const std::string& body) {
  std::string header = frameHeader(kind, body.size());
  if (body.size() >= kCopiedFrame)
    return writeToPipe(end, header.data(), header.size()) &&
           writeToPipe(end, body.data(), body.size());
  header += body;
  return writeToPipe(end, header.data(), header.size());
}

bool readFrame(PipeEnd end, FrameKind* kind, std::string* body) {
  char header[kFrameHeaderSize];
  uint64_t size = 0;
  if (!readFromPipe(end, header, sizeof(header)) || !parseFrameHeader(header, kind, &size) ||
      size > body->max_size())
    return false;
  try {
    body->assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  return size == 0 || readFromPipe(end, &(*body)[0], body->size());
}

bool serveTasks(PipeEnd in, PipeEnd out,
                const std::function<std::string(const std::string&)>& work) {
  const std::string taken = frameHeader(FrameKind::kTaken, 0);
  FrameKind kind;
  std::string task;
  while (readFrame(in, &kind, &task)) {
    if (kind != FrameKind::kTask || !writeToPipe(out, taken.data(), taken.size()) ||
        !writeFrame(out, FrameKind::kResult, work(task)))
      return false;
  }
  return true;
}

}  // namespace velmora_cli
