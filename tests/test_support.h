// Helpers shared by the engine tests: documents built from stated tokens and
// a segmenter that hands those tokens to the engine.
#ifndef VELMORA_TESTS_TEST_SUPPORT_H_
#define VELMORA_TESTS_TEST_SUPPORT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/summary_engine.h"

namespace velmora {
namespace testing {

// A text made of tokens, with the end offset of every token.
struct TokenText {
  std::string text;
  std::vector<int32_t> ends;
};
TokenText joinTokens(const std::vector<std::string>& tokens);

// Segmenter that ignores the text and writes `ends` (as many as fit); it can
// also be told to fail.
struct FakeSegmenter {
  std::vector<int32_t> ends;
  bool fail = false;
  int calls = 0;
  int32_t lastEntryCount = 0;

  void install(WordStore& store);
  static int32_t segment(void* context, const char* text, int32_t* boundaries,
                         int32_t entryCount, uint16_t* tagBuffer);
};

// A freshly built engine, reset, owned by the test.
std::unique_ptr<SummaryEngine> newEngine();

// `n` copies of the two GBK bytes of one Chinese character.
std::string repeatHanzi(const char* twoBytes, int n);

}  // namespace testing
}  // namespace velmora

#endif  // VELMORA_TESTS_TEST_SUPPORT_H_
