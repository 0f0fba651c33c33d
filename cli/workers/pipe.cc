#include "cli/workers/pipe.h"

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
  FrameReader reader;
  std::string chunk(kCopiedFrame, '\0');
  FrameKind kind;
  std::string task;
  // Waits for the next whole frame; false at the end of the input.
  auto nextFrame = [&]() {
    while (!reader.next(&kind, &task)) {
      size_t n = reader.damaged() ? 0 : readSomeFromPipe(in, &chunk[0], chunk.size());
      if (n == 0) return false;
      reader.add(chunk.data(), n);
    }
    return true;
  };
  std::string pending;  // the last result, when it is small enough to join
  bool more = nextFrame();
  while (more) {
    if (kind != FrameKind::kTask) return false;
    pending += frameHeader(FrameKind::kTaken, 0);
    if (!writeToPipe(out, pending.data(), pending.size())) return false;
    pending.clear();
    std::string result = work(task);
    if (result.size() >= kCopiedFrame) {
      if (!writeFrame(out, FrameKind::kResult, result)) return false;
      more = nextFrame();
      continue;
    }
    pending = frameHeader(FrameKind::kResult, result.size()) + result;
    if (reader.next(&kind, &task)) continue;  // here already: one write for both
    if (!writeToPipe(out, pending.data(), pending.size())) return false;
    pending.clear();
    more = nextFrame();
  }
  return !reader.damaged();
}

}  // namespace velmora_cli
