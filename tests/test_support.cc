#include "tests/test_support.h"

namespace velmora {
namespace testing {

TokenText joinTokens(const std::vector<std::string>& tokens) {
  TokenText result;
  for (const std::string& token : tokens) {
    result.text += token;
    result.ends.push_back(static_cast<int32_t>(result.text.size()));
  }
  return result;
}

void FakeSegmenter::install(WordStore& store) {
  store.segmenter.function = &FakeSegmenter::segment;
  store.segmenter.context = this;
}

int32_t FakeSegmenter::segment(void* context, const char*, int32_t* boundaries,
                               int32_t entryCount, uint16_t*) {
  FakeSegmenter* self = static_cast<FakeSegmenter*>(context);
  self->calls++;
  self->lastEntryCount = entryCount;
  if (self->fail) return 0x100;  // only the lowest byte counts: this is failure
  for (size_t i = 0; i < self->ends.size() && static_cast<int32_t>(i) < entryCount; i++)
    boundaries[i] = self->ends[i];
  return 1;
}

std::unique_ptr<SummaryEngine> newEngine() {
  std::unique_ptr<SummaryEngine> engine(new SummaryEngine());
  engine->reset();
  return engine;
}

std::string repeatHanzi(const char* twoBytes, int n) {
  std::string result;
  for (int i = 0; i < n; i++) result.append(twoBytes, 2);
  return result;
}

}  // namespace testing
}  // namespace velmora
