// The one format of the worker pipe, the same on every system (both ends are
// this program). Every message is a frame: its kind as one byte, the length
// of its body as 8 bytes, least significant first, then the body.
//
// Parent to worker: one kSetup frame where the worker is this program started
// afresh (it has no copy of the parent's settings), then kTask frames.
// Worker to parent, for each task in the order received: kTaken as it starts
// on it, then kResult. kTaken tells the parent which task a worker that
// ends was working on, and which were only waiting in its pipe. Task and
// result bodies are bytes here: what they hold is the job's to say.
#ifndef VELMORA_CLI_WORKERS_WIRE_H_
#define VELMORA_CLI_WORKERS_WIRE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace velmora_cli {

enum class FrameKind : uint8_t { kSetup = 1, kTask = 2, kTaken = 3, kResult = 4 };

const size_t kFrameHeaderSize = 9;
// A body longer than this is garbage from a dying worker.
const uint64_t kLargestFrame = uint64_t(1) << 40;

// The header of a frame whose body is `bodySize` bytes.
std::string frameHeader(FrameKind kind, uint64_t bodySize);
// Reads a header; false when the kind is unknown or the length too large.
bool parseFrameHeader(const char* header, FrameKind* kind, uint64_t* bodySize);

// Cuts whole frames out of bytes that arrive in pieces of any size.
class FrameReader {
 public:
  void add(const char* data, size_t size);
  // The next whole frame; false when none is complete yet, or when the bytes
  // are no frame at all (then damaged() is true and stays true).
  bool next(FrameKind* kind, std::string* body);
  bool damaged() const { return damaged_; }

 private:
  std::string buffer_;
  size_t at_ = 0;  // start of the first frame not yet taken
  bool damaged_ = false;
};

// A worker's settings: whether it writes "==> name <==" headers, and the
// command-line arguments it parses again.
std::string encodeSetup(bool headers, const std::vector<std::string>& arguments);
bool decodeSetup(const std::string& bytes, bool* headers, std::vector<std::string>* arguments);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_WIRE_H_
