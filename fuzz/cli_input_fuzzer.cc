// The command's input side on any bytes: JSONL line reading, the JSON reader
// and writer, encoding detection and conversion to GBK, weights. Each is
// checked against what the rest of the command relies on: every byte lands
// in exactly one line, JSON it writes is UTF-8 and reads back the same, text
// handed to the library is GBK without NUL, and `auto` names the encoding it
// read.
#include <stdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/job/json.h"
#include "cli/input/line_reader.h"
#include "cli/options.h"
#include "cli/job/encodings.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace velmora_cli;

bool isUtf8(const std::string& s) {
  size_t bad = 0;
  return velmora_cli::isUtf8(s.data(), s.size(), &bad);
}

void checkJson(const std::string& line) {
  JsonValue value;
  std::string error;
  if (!parseJson(line, &value, &error)) {
    FUZZ_CHECK(error.find("at byte ") != std::string::npos);
    return;
  }
  std::string written;
  writeJson(value, &written);
  FUZZ_CHECK(isUtf8(written));
  JsonValue again;
  FUZZ_CHECK(parseJson(written, &again, &error));
  std::string rewritten;
  writeJson(again, &rewritten);
  FUZZ_CHECK(rewritten == written);
}

void checkConversion(const std::string& raw) {
  Encoding detected = detectEncoding(raw);
  for (Encoding e :
       {Encoding::kAuto, Encoding::kUtf8, Encoding::kGbk, Encoding::kGb18030, Encoding::kBig5}) {
    if (!encodingAvailable(e)) continue;
    std::string gbk, error;
    size_t replaced = 0;
    Encoding used = Encoding::kAuto;
    if (!toGbk(raw, e, &gbk, &replaced, &used, &error)) {
      // Every refusal says where, or which --encoding to give.
      FUZZ_CHECK(error.find("offset") != std::string::npos ||
                 error.find("--encoding") != std::string::npos);
      continue;
    }
    FUZZ_CHECK(gbk.find('\0') == std::string::npos);
    FUZZ_CHECK(e == Encoding::kAuto ? used == detected : used == e);
    size_t bad = 0;
    fromGbk(gbk, Encoding::kUtf8, &bad);
    FUZZ_CHECK(bad == 0);  // the library gets GBK only
  }
  if (raw.find('\0') == std::string::npos && isUtf8(raw)) FUZZ_CHECK(detected != Encoding::kAuto);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (size > 0) {
    FILE* file = fmemopen(const_cast<char*>(input.data()), size, "rb");
    FUZZ_CHECK(file != nullptr);
    LineReader reader(file);
    std::string line, joined;
    size_t lineSize = 0, total = 0;
    while (reader.next(&line, &lineSize)) {
      FUZZ_CHECK(lineSize == line.size() || lineSize == line.size() + 1);
      joined += line;
      if (lineSize > line.size()) joined += '\n';
      total += lineSize;
      checkJson(line);
      int32_t weight = 0;
      if (parseWeight(line, &weight)) FUZZ_CHECK(std::strtoll(line.c_str(), nullptr, 10) == weight);
    }
    FUZZ_CHECK(!reader.failed());
    FUZZ_CHECK(joined == input && total == size);
    fclose(file);
  }
  std::string quoted;
  writeJsonString(input, &quoted);
  JsonValue value;
  std::string error;
  FUZZ_CHECK(parseJson(quoted, &value, &error));
  if (isUtf8(input)) FUZZ_CHECK(value.text == input);
  checkConversion(input);
  return 0;
}
