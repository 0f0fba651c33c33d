// Runs a file of document cases through whichever libVelmora it was linked
// against and writes every observable result: the return value of each
// call, the whole output buffer and the whole text buffer after the call.
// bench/compare-builds builds it once per library and compares the results.
//
//   compare_driver CASES RESULTS
//
// CASES is a sequence of little-endian records (see bench/compare-builds):
//   u8 flags (1: no Begin, 2: ShutDown and Initialize first)
//   i32 capacity, i32 summarySize, u8 asPercent
//   u32 structured-data texts, each: i32 weight, u32 length, bytes
//   u32 document length, bytes
// RESULTS gets, per case: the line "case N init I begin B adds A... end E"
// then the output buffer and the text buffer, each as "u32 length, bytes".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "velmora.h"

namespace {

const char kFill = '\x5A';

struct Reader {
  std::vector<char> data;
  size_t at = 0;

  bool bytes(size_t n, std::string* out) {
    if (data.size() - at < n) return false;
    out->assign(data.data() + at, n);
    at += n;
    return true;
  }
  bool u32(uint32_t* value) {
    std::string b;
    if (!bytes(4, &b)) return false;
    *value = 0;
    for (int i = 3; i >= 0; i--) *value = (*value << 8) | static_cast<unsigned char>(b[i]);
    return true;
  }
  bool i32(int32_t* value) {
    uint32_t raw;
    if (!u32(&raw)) return false;
    std::memcpy(value, &raw, 4);
    return true;
  }
  bool u8(uint8_t* value) {
    std::string b;
    if (!bytes(1, &b)) return false;
    *value = static_cast<uint8_t>(b[0]);
    return true;
  }
};

void writeBlock(FILE* out, const char* bytes, size_t length) {
  uint32_t n = static_cast<uint32_t>(length);
  unsigned char header[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                             static_cast<unsigned char>(n >> 16),
                             static_cast<unsigned char>(n >> 24)};
  std::fwrite(header, 1, 4, out);
  std::fwrite(bytes, 1, length, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compare_driver CASES RESULTS\n");
    return 2;
  }
  Reader reader;
  FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "compare_driver: cannot read %s\n", argv[1]);
    return 2;
  }
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), in)) > 0)
    reader.data.insert(reader.data.end(), chunk, chunk + got);
  std::fclose(in);
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "compare_driver: cannot write %s\n", argv[2]);
    return 2;
  }
  if (Velmora_Initialize() != 0) {
    std::fprintf(stderr, "compare_driver: Velmora_Initialize failed\n");
    return 2;
  }
  for (uint32_t number = 0; reader.at < reader.data.size(); number++) {
    uint8_t flags, asPercent;
    int32_t capacity, summarySize;
    uint32_t structured;
    if (!reader.u8(&flags) || !reader.i32(&capacity) || !reader.i32(&summarySize) ||
        !reader.u8(&asPercent) || !reader.u32(&structured)) {
      std::fprintf(stderr, "compare_driver: case %u is cut short\n", number);
      return 2;
    }
    std::string line = "case " + std::to_string(number);
    if (flags & 2) {
      Velmora_ShutDown();
      line += " init " + std::to_string(Velmora_Initialize());
    }
    if (!(flags & 1)) line += " begin " + std::to_string(Velmora_Begin());
    line += " adds";
    for (uint32_t s = 0; s < structured; s++) {
      int32_t weight;
      uint32_t length;
      std::string text;
      if (!reader.i32(&weight) || !reader.u32(&length) || !reader.bytes(length, &text)) return 2;
      line += " " + std::to_string(Velmora_AddStruData(text.c_str(), weight));
    }
    uint32_t length;
    std::string document;
    if (!reader.u32(&length) || !reader.bytes(length, &document)) return 2;
    std::vector<char> text(document.begin(), document.end());
    text.push_back('\0');
    // The buffer is exactly as large as the library is told.
    std::vector<char> output(capacity > 0 ? static_cast<size_t>(capacity) : 1, kFill);
    int32_t result = Velmora_End(text.data(), output.data(), capacity, summarySize, asPercent);
    line += " end " + std::to_string(result) + "\n";
    std::fputs(line.c_str(), out);
    writeBlock(out, output.data(), output.size());
    writeBlock(out, text.data(), text.size());
  }
  Velmora_ShutDown();
  return std::fclose(out) == 0 ? 0 : 1;
}
