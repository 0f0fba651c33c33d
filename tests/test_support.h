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

// GBK tokens the tests build documents from.
namespace gbk {
inline constexpr char kStop[] = "\xA1\xA3";        // 。
inline constexpr char kWideDot[] = "\xA3\xAE";     // ．
inline constexpr char kWideBang[] = "\xA3\xA1";    // ！
inline constexpr char kWideQuery[] = "\xA3\xBF";   // ？
inline constexpr char kIdeoSpace[] = "\xA1\xA1";   // ideographic space
inline constexpr char kCloseQuote[] = "\xA1\xB1";  // ”
inline constexpr char kWideComma[] = "\xA3\xAC";   // ，
// 的: a 2-byte token, so neither a word nor a delimiter.
inline constexpr char kFiller[] = "\xB5\xC4";
inline constexpr char kWordA[] = "\xB9\xFA\xBC\xD2";  // 国家
inline constexpr char kWordB[] = "\xBE\xAD\xBC\xC3";  // 经济
inline constexpr char kWordC[] = "\xB7\xA2\xD5\xB9";  // 发展
}  // namespace gbk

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

  void install(SummaryEngine& engine);
  static int32_t segment(void* context, const char* text, int32_t* boundaries, int32_t entryCount,
                         uint16_t* tagBuffer);
};

// Stated tokens, built up in text order.
struct Tokens {
  std::vector<std::string> list;
  Tokens& add(const std::string& token, int times = 1) {
    for (int i = 0; i < times; i++) list.push_back(token);
    return *this;
  }
  // `bytes` bytes of tokens that are neither words nor delimiters.
  Tokens& fill(int bytes) {
    for (int i = 0; i < bytes / 2; i++) list.push_back(gbk::kFiller);
    if (bytes % 2 != 0) list.push_back("a");
    return *this;
  }
};

// Counts the document's words and runs the splitting pass over the given
// token ends, as a summary request does, then releases the occurrence
// lists. The heap can be capped to `allocationsForPass` allocations during
// the splitting pass.
void runPass(SummaryEngine& engine, const std::string& text, const std::vector<int32_t>& ends,
             size_t allocationsForPass = kHeapNoLimit);
void runPass(SummaryEngine& engine, const Tokens& tokens, size_t allocationsForPass = kHeapNoLimit);

// The GBK form of UTF-8 text, so tests can write Chinese as it reads.
std::string gbkOf(const char* utf8);

// A freshly built engine, reset, owned by the test.
std::unique_ptr<SummaryEngine> newEngine();

// `n` copies of the two GBK bytes of one Chinese character.
std::string repeatHanzi(const char* twoBytes, int n);

}  // namespace testing
}  // namespace velmora

#endif  // VELMORA_TESTS_TEST_SUPPORT_H_
