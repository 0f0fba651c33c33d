/*
 * Builds and reads the frames of the worker pipe and the body of the setup frame. A header is the
 * kind byte followed by the body length from putNumber. FrameReader buffers pieces as they arrive,
 * and next hands out each whole frame in order. Once a header is bad, the reader refuses
 * everything after it.
 */
#include "cli/workers/wire.h"

#include "cli/system/byte_fields.h"

namespace velmora_cli {

std::string frameHeader(FrameKind kind, uint64_t bodySize) {
  std::string header(1, static_cast<char>(kind));
  putNumber(bodySize, &header);
  return header;
}

bool parseFrameHeader(const char* header, FrameKind* kind, uint64_t* bodySize) {
  uint8_t k = static_cast<uint8_t>(header[0]);
  // Only the four known kinds pass. For example, 0 or 5 fails.
  if (k < static_cast<uint8_t>(FrameKind::kSetup) || k > static_cast<uint8_t>(FrameKind::kResult))
    return false;
  *kind = static_cast<FrameKind>(k);
  *bodySize = getNumber(header + 1);
  // Lengths above 2^40 are refused.
  return *bodySize <= kLargestFrame;
}

void FrameReader::add(const char* data, size_t size) {
  if (damaged_) return;
  // What was taken goes before the buffer grows, so it never holds more
  // than one partial frame and one read.
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  buffer_.append(data, size);
}

bool FrameReader::next(FrameKind* kind, std::string* body) {
  if (damaged_ || buffer_.size() - at_ < kFrameHeaderSize) return false;
  uint64_t size = 0;
  if (!parseFrameHeader(buffer_.data() + at_, kind, &size)) {
    damaged_ = true;
    return false;
  }
  // The frame is incomplete, and at_ does not move, so the next call parses this header again.
  if (buffer_.size() - at_ - kFrameHeaderSize < size) return false;
  body->assign(buffer_, at_ + kFrameHeaderSize, static_cast<size_t>(size));
  at_ += kFrameHeaderSize + static_cast<size_t>(size);
  // Emptying the buffer here lets the next add skip its erase.
  if (at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  return true;
}

std::string encodeSetup(bool headers, const std::vector<std::string>& arguments) {
  std::string out(1, headers ? '\1' : '\0');
  putNumber(arguments.size(), &out);
  for (const std::string& a : arguments) putBytes(a, &out);
  return out;
}

bool decodeSetup(const std::string& bytes, bool* headers, std::vector<std::string>* arguments) {
  if (bytes.empty()) return false;
  *headers = bytes[0] != 0;
  FieldReader r(bytes, 1);
  uint64_t count = 0;
  // A count larger than the body's byte count cannot be met, so it is refused before the vector is
  // sized.
  if (!r.number(&count) || count > bytes.size()) return false;
  arguments->assign(static_cast<size_t>(count), std::string());
  for (std::string& a : *arguments) {
    if (!r.bytes(&a)) return false;
  }
  // Bytes left after the last argument make the setup invalid.
  return r.atEnd();
}

}  // namespace velmora_cli
