// Numbers and byte strings laid out in a byte string: a number as 8 bytes,
// least significant first; a byte string as its length, then its bytes. The
// worker pipe's frames and the records they carry are made of these.
#ifndef VELMORA_CLI_SYSTEM_BYTE_FIELDS_H_
#define VELMORA_CLI_SYSTEM_BYTE_FIELDS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace velmora_cli {

inline void putNumber(uint64_t v, std::string* out) {
  for (int i = 0; i < 8; i++) *out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint64_t getNumber(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; i++)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

inline void putBytes(const std::string& s, std::string* out) {
  putNumber(s.size(), out);
  *out += s;
}

// Reads numbers and byte strings from `s` in place, from byte `from` on.
class FieldReader {
 public:
  FieldReader(const std::string& s, size_t from) : s_(s), pos_(from) {}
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

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_BYTE_FIELDS_H_
