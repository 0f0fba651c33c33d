// Words added one at a time are taken in by the first cut after them, in
// one build, even when several threads make that first cut at once: every
// thread sees every word, and none reads a trie while it is being built
// (run under ThreadSanitizer by the test command).
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "nlpe/nlpe.h"
#include "nlpe/nlpe_test_support.h"

namespace {

using nlpe_test::gbk;
using nlpe_test::systemDir;

// The tokens of `text`, or none when the cut failed.
std::vector<std::string> cut(const std::string& text) {
  std::vector<int32_t> ends(text.size() + 1, 0);
  std::vector<uint16_t> tags(text.size() + 1, 0);
  std::vector<std::string> tokens;
  if (nlpe::wordSect(text.c_str(), ends.data(), static_cast<int32_t>(ends.size()), tags.data()) !=
      1)
    return tokens;
  int32_t start = 0;
  for (size_t k = 0; k < ends.size() && ends[k] != 0; k++) {
    tokens.push_back(text.substr(start, ends[k] - start));
    start = ends[k];
  }
  return tokens;
}

TEST(NlpeThreadTest, ThreadsCuttingAtOnceAllSeeTheWordsAddedBefore) {
  ASSERT_EQ(1, nlpe::dictInit(systemDir().c_str()));
  NLPE_ClearWords();
  const std::string text = gbk("云岭村开展智慧公交试点，李小福是主任。");
  const std::vector<std::string> before = cut(text);
  ASSERT_FALSE(before.empty());
  // Many words, one call each, then the words the text holds.
  for (int k = 0; k < 2000; k++) {
    const std::string word = "\xE4\xB8" + std::string(1, static_cast<char>(0x80 + k % 64)) +
                             "\xE5\x9B" + std::string(1, static_cast<char>(0x80 + k / 64 % 64));
    ASSERT_EQ(1, NLPE_AddWord(word.c_str(), NLPE_ENCODING_UTF8, 5 + k));
  }
  for (const char* word : {"云岭村", "智慧公交", "李小福"})
    ASSERT_EQ(1, NLPE_AddWord(word, NLPE_ENCODING_UTF8, -1));

  const std::vector<std::string> expected = {gbk("云岭村"), gbk("开展"), gbk("智慧公交"),
                                             gbk("试点"),   gbk("，"),   gbk("李小福"),
                                             gbk("是"),     gbk("主任"), gbk("。")};
  ASSERT_NE(expected, before) << "the text must need the added words";
  std::vector<std::vector<std::string>> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); t++) threads.emplace_back([&, t] { seen[t] = cut(text); });
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < seen.size(); t++) EXPECT_EQ(expected, seen[t]) << "thread " << t;

  NLPE_ClearWords();
  EXPECT_EQ(before, cut(text)) << "the words are gone from the next cut";
}

// "start end tag" of each token NLPE_Cut gives, or "failed".
std::string tokenCut(const std::string& text, int32_t mode) {
  std::vector<NLPE_Token> tokens(text.size() * 4 + 8);
  const int32_t n = NLPE_Cut(text.data(), static_cast<int32_t>(text.size()), mode, 1, tokens.data(),
                             static_cast<int32_t>(tokens.size()));
  if (n < 0 || n > static_cast<int32_t>(tokens.size())) return "failed";
  std::string out;
  for (int32_t k = 0; k < n; k++) {
    out += std::to_string(tokens[k].start) + " " + std::to_string(tokens[k].end) + " " +
           tokens[k].tag + "\n";
  }
  return out;
}

// Threads cutting with tags in every mode at once, with the part-of-speech
// HMM and a tagged user word taken in by their first cut, all get what one
// thread gets.
TEST(NlpeThreadTest, ThreadsCuttingTokensAtOnceGetTheSameTokens) {
  ASSERT_EQ(1, nlpe::dictInit(systemDir().c_str()));
  NLPE_ClearWords();
  NLPE_SetHmm(1);
  const std::string text =
      gbk("他来到了网易杭研大厦，李小福是创新办主任也是云计算方面的专家。24口交换机3.5公里");
  ASSERT_EQ(1, NLPE_AddWordTagged("云计算", NLPE_ENCODING_UTF8, -1, "nz"));
  const int32_t modes[] = {NLPE_MODE_DEFAULT, NLPE_MODE_SEARCH, NLPE_MODE_ALL};
  std::vector<std::string> seen(9);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); t++)
    threads.emplace_back([&, t] { seen[t] = tokenCut(text, modes[t % 3]); });
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < seen.size(); t++) {
    EXPECT_NE("failed", seen[t]) << "thread " << t;
    EXPECT_EQ(tokenCut(text, modes[t % 3]), seen[t]) << "thread " << t;
  }
  NLPE_SetHmm(0);
  NLPE_ClearWords();
}

}  // namespace
