// The handle calls on two long-lived engines, one GBK and one UTF-8, over any
// bytes: random structured texts, capacity, summary size and percentage flag,
// sometimes with a report and keywords, in either summary mode. Text and structured data are handed
// over as read-only copies of exactly their length, so AddressSanitizer sees
// any read past them, and the output buffer is exactly as large as the engine
// is told. The checks are what a host is promised: codes, NUL-terminated
// output within capacity, UTF-8 output that is the UTF-8 form of the GBK
// engine's summary of the converted text, and report offsets inside the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/engine_handle.h"
#include "api/report_builder.h"
#include "api/shared_resources.h"
#include "api/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "util/utf8.h"

namespace {

velmora::SharedResources* shared = nullptr;
VelmoraEngine* gbkEngine = nullptr;
VelmoraEngine* utf8Engine = nullptr;

bool isCode(int32_t n) {
  return n == VELMORA_OUT_OF_MEMORY || n == VELMORA_ERROR_BAD_ARGUMENT ||
         n == VELMORA_ERROR_OUTPUT_TOO_SMALL || n == VELMORA_ERROR_BAD_ENCODING ||
         n == VELMORA_ERROR_TOO_LONG;
}

bool validUtf8(const char* text, size_t size) {
  for (size_t i = 0; i < size;) {
    uint32_t code = 0;
    size_t length = util::decodeUtf8(text + i, size - i, &code);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void checkReport(const VelmoraReport& r, const std::string& text, bool utf8) {
  FUZZ_CHECK(r.textLength == static_cast<int32_t>(text.size()));
  int32_t last = 0;
  for (int32_t i = 0; i < r.sentenceCount; i++) {
    const VelmoraSentence& s = r.sentences[i];
    FUZZ_CHECK(s.start >= last && s.start <= s.end && s.end <= r.textLength);
    // UTF-8 offsets fall between characters.
    if (utf8 && s.start < r.textLength)
      FUZZ_CHECK((static_cast<unsigned char>(text[static_cast<size_t>(s.start)]) & 0xC0) != 0x80);
    last = s.end;
  }
  if (r.path == VELMORA_PATH_CONCLUSION)
    FUZZ_CHECK(r.extractStart >= 0 && r.extractStart <= r.extractEnd &&
               r.extractEnd <= r.textLength);
  for (int32_t k = 0; k < r.keywordCount; k++)
    FUZZ_CHECK(!utf8 || validUtf8(r.keywords[k].word, static_cast<size_t>(r.keywords[k].length)));
}

// One request; the summary (empty on a code) and the result.
int32_t request(VelmoraEngine* engine, const std::string& text,
                const std::vector<std::string>& structTexts, const std::vector<int32_t>& weights,
                int32_t size, bool percent, int32_t capacity, int32_t keywords, bool withReport,
                std::string* summary) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.data(), text.size());
  std::vector<std::unique_ptr<char[]>> structCopies;
  std::vector<VelmoraStructText> structs;
  for (size_t i = 0; i < structTexts.size(); i++) {
    structCopies.emplace_back(new char[structTexts[i].size() + 1]);
    std::memcpy(structCopies.back().get(), structTexts[i].data(), structTexts[i].size());
    structs.push_back(
        {structCopies.back().get(), static_cast<int32_t>(structTexts[i].size()), weights[i]});
  }
  std::unique_ptr<char[]> output(new char[static_cast<size_t>(capacity)]);
  VelmoraReport* report = nullptr;
  int32_t n = velmora::summarizeWithEngine(engine, copy.get(), static_cast<int32_t>(text.size()),
                                           structs.data(), static_cast<int32_t>(structs.size()),
                                           size, percent ? 1 : 0, keywords, output.get(), capacity,
                                           withReport ? &report : nullptr);
  FUZZ_CHECK(n >= 0 || isCode(n));
  summary->clear();
  if (n >= 0) {
    FUZZ_CHECK(n < capacity && output[static_cast<size_t>(n)] == '\0');
    summary->assign(output.get(), static_cast<size_t>(n));
    if (withReport) {
      FUZZ_CHECK(report != nullptr);
      checkReport(*report, text, engine == utf8Engine);
    }
  } else {
    FUZZ_CHECK(report == nullptr && engine->message[0] != '\0');
  }
  velmora::freeReport(report);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shared == nullptr) {
    shared = new velmora::SharedResources();
    char folder[velmora::kPathBufferSize];
    char message[velmora::kOpenMessageSize];
    FUZZ_CHECK(velmora::fuzz::dictionaryFolder(folder, sizeof(folder)));
    FUZZ_CHECK(velmora::openEngine(shared, folder, VELMORA_GBK, &gbkEngine, message) == 0);
    FUZZ_CHECK(velmora::openEngine(shared, folder, VELMORA_UTF8, &utf8Engine, message) == 0);
  }
  FuzzedDataProvider in(data, size);
  const bool withReport = in.ConsumeBool();
  const int32_t keywords = in.ConsumeIntegralInRange<int32_t>(0, 12);
  const int32_t summarySize = in.ConsumeIntegralInRange<int32_t>(-2, 25);
  const bool percent = in.ConsumeBool();
  const int32_t capacity = in.ConsumeIntegralInRange<int32_t>(1, 4096);
  std::vector<std::string> structs;
  std::vector<int32_t> weights;
  for (int i = in.ConsumeIntegralInRange<int>(0, 3); i > 0; i--) {
    structs.push_back(in.ConsumeRandomLengthString(64));
    weights.push_back(in.ConsumeIntegral<int32_t>());
  }
  // Both engines in one mode, so that their summaries still agree.
  const int32_t mode = in.ConsumeBool() ? VELMORA_MODE_READER : VELMORA_MODE_EXACT;
  FUZZ_CHECK(velmora::setMode(gbkEngine, mode) == VELMORA_OK);
  FUZZ_CHECK(velmora::setMode(utf8Engine, mode) == VELMORA_OK);
  const std::string text = in.ConsumeRemainingBytesAsString();

  std::string fromUtf8;
  int32_t n = request(utf8Engine, text, structs, weights, summarySize, percent, capacity, keywords,
                      withReport, &fromUtf8);
  if (n >= 0) FUZZ_CHECK(validUtf8(fromUtf8.data(), fromUtf8.size()));

  // What the UTF-8 engine read, through the GBK engine: its summary is the
  // same sentences, unless it did not fit in UTF-8.
  std::string gbkText;
  size_t bad = 0;
  if (!velmora::utf8ToGbkText(text.data(), text.size(), &gbkText, nullptr, &bad)) {
    FUZZ_CHECK(n == VELMORA_ERROR_BAD_ENCODING || n == VELMORA_ERROR_BAD_ARGUMENT);
    // The GBK engine takes any bytes but a NUL.
    std::string fromGbk;
    request(gbkEngine, text, structs, weights, summarySize, percent, capacity, keywords, withReport,
            &fromGbk);
    return 0;
  }
  std::vector<std::string> gbkStructs;
  bool structsValid = true;
  for (const std::string& s : structs) {
    gbkStructs.emplace_back();
    structsValid = structsValid &&
                   velmora::utf8ToGbkText(s.data(), s.size(), &gbkStructs.back(), nullptr, &bad);
  }
  if (!structsValid) return 0;
  std::string fromGbk;
  int32_t g = request(gbkEngine, gbkText, gbkStructs, weights, summarySize, percent, capacity,
                      keywords, withReport, &fromGbk);
  if (g < 0 || n == VELMORA_OUT_OF_MEMORY) return 0;
  std::string converted;
  velmora::gbkToUtf8Text(fromGbk.data(), fromGbk.size(), &converted);
  if (converted.size() >= static_cast<size_t>(capacity)) {
    FUZZ_CHECK(n == VELMORA_ERROR_OUTPUT_TOO_SMALL);
  } else {
    FUZZ_CHECK(n >= 0 && fromUtf8 == converted);
  }
  return 0;
}
