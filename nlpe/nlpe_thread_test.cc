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

}  // namespace
