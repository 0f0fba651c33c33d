/*
 * Gives the engine tests documents whose token boundaries are stated in advance, and drives the
 * engine's counting and splitting passes over them. joinTokens turns a token list into text and
 * end offsets, FakeSegmenter hands those offsets to the engine in place of the real segmenter, and
 * runPass ties the two together for one pass and then undoes its changes to the engine.
 */
#include "tests/test_support.h"

#include <cstring>

#include "nlpe/gbk_utf8.h"
#include "nlpe/nlpe.h"

namespace velmora {
namespace testing {

TokenText joinTokens(const std::vector<std::string>& tokens) {
  TokenText result;
  for (const std::string& token : tokens) {
    result.text += token;
    // Ends are cumulative byte offsets: tokens "ab" and "c" give ends 2 and 3.
    result.ends.push_back(static_cast<int32_t>(result.text.size()));
  }
  return result;
}

void FakeSegmenter::install(SummaryEngine& engine) {
  engine.segmenter.function = &FakeSegmenter::segment;
  engine.segmenter.context = this;
}

int32_t FakeSegmenter::segment(void* context, const char*, int32_t* boundaries, int32_t entryCount,
                               uint16_t*) {
  FakeSegmenter* self = static_cast<FakeSegmenter*>(context);
  self->calls++;
  self->lastEntryCount = entryCount;
  if (self->fail) return 0x100;  // only the lowest byte counts: this is failure
  // Ends beyond entryCount are dropped, so an oversized list never writes past the boundary
  // buffer.
  for (size_t i = 0; i < self->ends.size() && static_cast<int32_t>(i) < entryCount; i++)
    boundaries[i] = self->ends[i];
  return 1;
}

void runPass(SummaryEngine& engine, const std::string& text, const std::vector<int32_t>& ends,
             size_t allocationsForPass) {
  FakeSegmenter segmenter;
  segmenter.ends = ends;
  segmenter.install(engine);
  // One entry per byte plus one for the terminating NUL.
  int32_t entryCount = static_cast<int32_t>(text.size()) + 1;
  std::vector<int32_t> boundaries(static_cast<size_t>(entryCount), 0);
  std::vector<uint16_t> tags(static_cast<size_t>(entryCount), nlpe::kTagFill);
  engine.segmentAndCount(text.c_str(), entryCount, boundaries.data(), tags.data(), 1);
  // The cap covers only the splitting pass; counting above runs without limits.
  heapSetLimits(engine.heap, kHeapNoLimit, allocationsForPass);
  engine.splitting.splitAndWeigh(text.c_str(), entryCount, boundaries.data());
  // Lifted before the release, so freeing the occurrence lists never meets the cap.
  heapSetLimits(engine.heap, kHeapNoLimit, kHeapNoLimit);
  engine.wordTable.releaseOccurrences();
  // The installed context points at the local segmenter, which dies on return.
  engine.segmenter = Segmenter{nullptr, nullptr};
}

void runPass(SummaryEngine& engine, const Tokens& tokens, size_t allocationsForPass) {
  TokenText doc = joinTokens(tokens.list);
  runPass(engine, doc.text, doc.ends, allocationsForPass);
}

std::string gbkOf(const char* utf8) {
  std::string gbk;
  std::vector<int32_t> origin;
  nlpe::utf8ToGbk(utf8, std::strlen(utf8), &gbk, &origin);
  return gbk;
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
