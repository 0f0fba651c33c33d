// The whole document cycle on one long-lived engine: several documents per
// input, random structured data, capacity, summary size and percentage flag,
// Begin sometimes skipped, the engine sometimes shut down and rebuilt, its
// heap sometimes capped, the summary sometimes written over the text itself,
// sometimes asked for with its report.
// Buffers are exactly as large as the library is told, so AddressSanitizer
// sees any overrun; the checks below are the results a host is promised.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/report_builder.h"
#include "api/summarizer_host.h"
#include "fuzz/fuzz_support.h"
#include "platform/heap.h"

namespace {

velmora::SummarizerHost* host = nullptr;
size_t emptyBytes = 0;  // the heap of an engine right after Begin

void buildEngine() {
  FUZZ_CHECK(host->Initialize() == 0);
  FUZZ_CHECK(host->Begin() == 0);
  emptyBytes = velmora::heapBytesInUse(host->engine->heap);
}

const char kFill = '\x5A';

// `text`'s bytes in [start, end) without CR and LF.
std::string withoutBreaks(const std::string& text, int32_t start, int32_t end) {
  std::string kept;
  for (int32_t i = start; i < end; i++) {
    if (text[i] != '\r' && text[i] != '\n') kept += text[i];
  }
  return kept;
}

// What a report promises about the request that made it: offsets in the
// text as passed, sentences in document order, and (after a Begin, when
// the report holds every record that could be picked) the summary made of
// exactly the copied sentences or the extract.
void checkReport(const VelmoraReport& report, const std::string& before, const char* summary,
                 int32_t result, bool begin) {
  FUZZ_CHECK(report.size == static_cast<int32_t>(sizeof(VelmoraReport)));
  FUZZ_CHECK(report.summaryLength == result);
  FUZZ_CHECK(report.textLength == static_cast<int32_t>(before.size()));
  FUZZ_CHECK(report.keywordCount == 0);
  if (report.path == VELMORA_PATH_CONCLUSION) {
    FUZZ_CHECK(report.extractStart >= 0 && report.extractStart < report.extractEnd);
    FUZZ_CHECK(report.extractEnd == report.textLength);
    FUZZ_CHECK(withoutBreaks(before, report.extractStart, report.extractEnd) == summary);
    return;
  }
  FUZZ_CHECK(report.path == VELMORA_PATH_SENTENCES);
  std::string copied;
  int32_t lastEnd = 0;
  for (int32_t i = 0; i < report.sentenceCount; i++) {
    const VelmoraSentence& s = report.sentences[i];
    FUZZ_CHECK(s.start >= lastEnd && s.start < s.end && s.end <= report.textLength);
    FUZZ_CHECK(s.copied == 0 || s.picked == 1);
    lastEnd = s.end;
    if (s.copied) copied += withoutBreaks(before, s.start, s.end);
  }
  if (begin) FUZZ_CHECK(copied == summary);
  for (int32_t i = 0; i < report.countWordCount; i++)
    FUZZ_CHECK(static_cast<int32_t>(std::strlen(report.countWords[i].word)) ==
               report.countWords[i].length);
}

void oneDocument(FuzzedDataProvider& provider, bool last) {
  const uint8_t flags = provider.ConsumeIntegral<uint8_t>();
  if (flags == 0xFF) {
    // Rarely: a ShutDown, the calls that need an engine, a new engine.
    FUZZ_CHECK(host->ShutDown() == 0);
    FUZZ_CHECK(host->Begin() == -1);
    FUZZ_CHECK(host->AddStruData("\xD6\xD0\xB9\xFA", 1) == -1);  // 中国
    buildEngine();
  }
  const bool begin = (flags & 7) != 7;
  if (begin) {
    FUZZ_CHECK(host->Begin() == 0);
    // Everything the previous document took has gone back to the heap.
    FUZZ_CHECK(velmora::heapBytesInUse(host->engine->heap) == emptyBytes);
  }

  const bool capped = (flags & 0x80) != 0 && (flags & 0x40) != 0;
  if (capped) {
    velmora::heapSetLimits(host->engine->heap, velmora::kHeapNoLimit,
                           provider.ConsumeIntegralInRange<size_t>(0, 64));
  }

  const int structured = (flags >> 3) & 3;
  for (int s = 0; s < structured; s++) {
    int32_t weight = provider.ConsumeIntegral<int32_t>();
    std::string data = provider.ConsumeRandomLengthString(256);
    const char* text = data.empty() && (flags & 0x20) ? nullptr : data.c_str();
    FUZZ_CHECK(host->AddStruData(text, weight) == 0);
  }

  const uint16_t capacityBits = provider.ConsumeIntegral<uint16_t>();
  const int32_t capacity = (capacityBits & 0x8000) ? -static_cast<int32_t>(capacityBits & 3)
                                                   : static_cast<int32_t>(capacityBits & 0x1FFF);
  const uint8_t sizeChoice = provider.ConsumeIntegral<uint8_t>();
  const int32_t summarySize =
      sizeChoice < 224 ? sizeChoice % 32 - 4 : provider.ConsumeIntegral<int32_t>();
  const unsigned char asPercent = (flags & 0x40) ? provider.ConsumeIntegral<uint8_t>() : 0;
  const bool inPlace = provider.ConsumeBool();

  std::string bytes = last ? provider.ConsumeRemainingBytesAsString()
                           : provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<size_t>(
                                 0, provider.remaining_bytes()));
  std::vector<char> text(bytes.begin(), bytes.end());
  text.push_back('\0');
  const std::string before(text.data());
  size_t lineBreaks = 0;
  for (char c : before) lineBreaks += (c == '\r' || c == '\n');

  if (inPlace && capacity > 0) {
    // Summarizing in place: the summary goes over the text it comes from.
    // AddressSanitizer reports any copy between overlapping areas.
    const int32_t textRoom =
        static_cast<int32_t>(std::min(static_cast<size_t>(capacity), text.size()));
    const int32_t result = host->End(text.data(), text.data(), textRoom, summarySize, asPercent);
    if (capped)
      velmora::heapSetLimits(host->engine->heap, velmora::kHeapNoLimit, velmora::kHeapNoLimit);
    FUZZ_CHECK(result >= 0 && result < textRoom);
    if (result > 0) FUZZ_CHECK(std::strlen(text.data()) == static_cast<size_t>(result));
    return;
  }

  const size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 1;
  std::unique_ptr<char[]> output(new char[room]);
  std::memset(output.get(), kFill, room);

  const bool withReport = (capacityBits & 0x2000) != 0;
  VelmoraReport* report = nullptr;
  int32_t result =
      withReport
          ? host->EndReport(text.data(), output.get(), capacity, summarySize, asPercent, &report)
          : host->End(text.data(), output.get(), capacity, summarySize, asPercent);
  if (withReport) {
    // Only a capped heap runs out; then there is no report, and the
    // request counts as one that had no working arrays.
    FUZZ_CHECK(result != VELMORA_OUT_OF_MEMORY || capped);
    FUZZ_CHECK((report != nullptr) == (result >= 0));
    if (result == VELMORA_OUT_OF_MEMORY) result = 0;
  }
  if (capped)
    velmora::heapSetLimits(host->engine->heap, velmora::kHeapNoLimit, velmora::kHeapNoLimit);

  if (capacity < 1) {
    FUZZ_CHECK(result == -1);
    FUZZ_CHECK(output[0] == kFill);
    FUZZ_CHECK(before == text.data());
    return;
  }
  FUZZ_CHECK(result >= 0 && result < capacity);
  const size_t textLength = std::strlen(text.data());
  FUZZ_CHECK(textLength + lineBreaks == before.size());
  FUZZ_CHECK(std::strpbrk(text.data(), "\r\n") == nullptr);
  if (result == 0 && capped && output[0] == kFill) {  // no working arrays
    velmora::freeReport(report);
    return;
  }
  FUZZ_CHECK(output[result] == '\0');
  FUZZ_CHECK(std::strlen(output.get()) == static_cast<size_t>(result));
  if (report != nullptr) checkReport(*report, before, output.get(), result, begin);
  velmora::freeReport(report);
  // After a Begin the summary is distinct sentences (or one extract) of
  // this text, so it cannot be longer than the text.
  if (begin) FUZZ_CHECK(static_cast<size_t>(result) <= textLength);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host = new velmora::SummarizerHost();
  buildEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const int documents = provider.ConsumeIntegralInRange<int>(1, 3);
  for (int d = 0; d < documents; d++) oneDocument(provider, d == documents - 1);
  return 0;
}
