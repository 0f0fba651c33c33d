#include "cli/workers/wire.h"

#include <cstring>

namespace velmora_cli {

namespace {

void putNumber(uint64_t v, std::string* out) {
  for (int i = 0; i < 8; i++) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint64_t getNumber(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

void putBytes(const std::string& s, std::string* out) {
  putNumber(s.size(), out);
  *out += s;
}

// Reads numbers and length-prefixed byte strings from a body, in place.
class BodyReader {
 public:
  BodyReader(const std::string& s, size_t from) : s_(s), pos_(from) {}
  bool number(uint64_t* v) {
    if (s_.size() - pos_ < 8) return false;
    *v = getNumber(s_.data() + pos_);
    pos_ += 8;
    return true;
  }
  bool bytes(std::string* out) {
    uint64_t n;
    if (!number(&n) || s_.size() - pos_ < n) return false;
    out->assign(s_, pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool atEnd() const { return pos_ == s_.size(); }

 private:
  const std::string& s_;
  size_t pos_;
};

}  // namespace

std::string frameHeader(FrameKind kind, uint64_t bodySize) {
  std::string header(1, static_cast<char>(kind));
  putNumber(bodySize, &header);
  return header;
}

bool parseFrameHeader(const char* header, FrameKind* kind, uint64_t* bodySize) {
  uint8_t k = static_cast<uint8_t>(header[0]);
  if (k < static_cast<uint8_t>(FrameKind::kSetup) || k > static_cast<uint8_t>(FrameKind::kResult))
    return false;
  *kind = static_cast<FrameKind>(k);
  *bodySize = getNumber(header + 1);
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
  if (buffer_.size() - at_ - kFrameHeaderSize < size) return false;
  body->assign(buffer_, at_ + kFrameHeaderSize, static_cast<size_t>(size));
  at_ += kFrameHeaderSize + static_cast<size_t>(size);
  if (at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  return true;
}

std::string encodeTask(const Task& task) {
  std::string out;
  out.reserve(1 + 3 * 8 + task.name.size() + task.payload.size());
  out += static_cast<char>(task.kind);
  putBytes(task.name, &out);
  putBytes(task.payload, &out);
  putNumber(task.size, &out);
  return out;
}

bool decodeTask(const std::string& bytes, Task* task) {
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) > Task::kError) return false;
  task->kind = static_cast<Task::Kind>(bytes[0]);
  BodyReader r(bytes, 1);
  return r.bytes(&task->name) && r.bytes(&task->payload) && r.number(&task->size) && r.atEnd();
}

std::string encodeResult(const Result& result) {
  std::string out;
  out.reserve(1 + 3 * 8 + result.output.size() + result.message.size());
  out += !result.failed ? '\0' : result.hostFault ? '\2' : '\1';
  putNumber(result.size, &out);
  putBytes(result.output, &out);
  putBytes(result.message, &out);
  return out;
}

bool decodeResult(const std::string& bytes, Result* result) {
  if (bytes.empty()) return false;
  result->failed = bytes[0] != 0;
  result->hostFault = bytes[0] == 2;
  BodyReader r(bytes, 1);
  return r.number(&result->size) && r.bytes(&result->output) && r.bytes(&result->message) &&
         r.atEnd();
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
  BodyReader r(bytes, 1);
  uint64_t count = 0;
  if (!r.number(&count) || count > bytes.size()) return false;
  arguments->assign(static_cast<size_t>(count), std::string());
  for (std::string& a : *arguments) {
    if (!r.bytes(&a)) return false;
  }
  return r.atEnd();
}

}  // namespace velmora_cli
