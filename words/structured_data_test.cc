/*
 * Checks addStructuredWords against a fake segmenter installed in a fresh engine for each test:
 * tokens are joined into one text, the fake returns their end offsets as its cut, and word counts
 * are read back from the word table, -1 meaning the word has no slot.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::TokenText;

class StructuredDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = testing::newEngine();
    fake.install(*engine);
  }

  void add(const std::vector<std::string>& tokens, int32_t weight) {
    TokenText doc = joinTokens(tokens);
    fake.ends = doc.ends;
    engine->addStructuredWords(doc.text.c_str(), weight);
  }

  int32_t countOf(const std::string& word) {
    int32_t slot = engine->wordTable.findWord(word.c_str());
    return slot < 0 ? -1 : engine->wordTable.entry(slot).count;
  }

  std::unique_ptr<SummaryEngine> engine;
  FakeSegmenter fake;
};

TEST_F(StructuredDataTest, WordsEnterWithTheWeightOrGainIt) {
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord("old", 2, &slot));
  add({"abc", "\xA3\xAC", "xyz", "abc", "old", "ab"}, 3);  // ，
  // abc enters with 3 and gains 3 on its second occurrence; old, stored earlier with 2, gains 3 to
  // reach 5.
  EXPECT_EQ(6, countOf("abc"));
  EXPECT_EQ(3, countOf("xyz"));
  EXPECT_EQ(5, countOf("old"));
  EXPECT_EQ(-1, countOf("ab"));
  EXPECT_EQ(2, engine->wordTable.structuredWordCount());  // abc and xyz, each once
  // The entry count is the text length itself; no serials, no nodes.
  EXPECT_EQ(16, fake.lastEntryCount);
  EXPECT_EQ(0, engine->wordTable.occurrenceSerial());
  EXPECT_EQ(nullptr, engine->wordTable.occurrences(slot));
}

std::vector<std::string> distinctWords(int first, int n) {
  std::vector<std::string> words;
  char word[16];
  for (int i = first; i < first + n; i++) {
    std::snprintf(word, sizeof(word), "w%03d", i);
    words.push_back(word);
  }
  return words;
}

TEST_F(StructuredDataTest, ReadingStopsAfterTheTwoHundredFiftyFirstNewWord) {
  std::vector<std::string> words = distinctWords(0, 260);
  add(words, 1);
  // words[250] is the 251st new word: it enters, the count passes the limit and the loop stops
  // before words[251].
  EXPECT_EQ(251, engine->wordTable.structuredWordCount());
  EXPECT_EQ(1, countOf(words[250]));
  EXPECT_EQ(-1, countOf(words[251]));
  EXPECT_EQ(-1, countOf(words[259]));

  // Past the limit a text is read up to its first new word only.
  add({words[0], words[1], "fresh", words[2], "other"}, 4);
  EXPECT_EQ(5, countOf(words[0]));
  EXPECT_EQ(5, countOf(words[1]));
  EXPECT_EQ(4, countOf("fresh"));
  // fresh was new, raised the count to 252 and ended the reading, so words[2] kept 1 and other
  // never entered.
  EXPECT_EQ(1, countOf(words[2]));
  EXPECT_EQ(-1, countOf("other"));
  EXPECT_EQ(252, engine->wordTable.structuredWordCount());
}

TEST_F(StructuredDataTest, ZeroAndNegativeWeightsLeaveWordsNewEveryTime) {
  add({"abc", "abc", "abc"}, 0);
  // A weight of 0 leaves abc with no slot, so addWord reports it new each time.
  EXPECT_EQ(-1, countOf("abc"));
  EXPECT_EQ(3, engine->wordTable.structuredWordCount());  // each occurrence was new again

  add({"xyz"}, 5);
  add({"xyz"}, -5);  // brings the count to 0: the slot is empty again
  EXPECT_EQ(-1, countOf("xyz"));
  EXPECT_EQ(4, engine->wordTable.structuredWordCount());  // the known xyz was not new
  // xyz has no slot after the -5, so the -2 finds it new again and raises the count to 5.
  add({"xyz"}, -2);
  EXPECT_EQ(-1, countOf("xyz"));
  EXPECT_EQ(5, engine->wordTable.structuredWordCount());
}

TEST_F(StructuredDataTest, IgnoredTextsChangeNothing) {
  engine->addStructuredWords(nullptr, 3);
  engine->addStructuredWords("", 3);
  engine->addStructuredWords("a", 3);
  // Null, empty and one-byte texts return before the segmenter is called.
  EXPECT_EQ(0, fake.calls);

  fake.fail = true;
  add({"abc"}, 3);
  // The fake is called but reports failure, so no word enters.
  EXPECT_EQ(1, fake.calls);
  EXPECT_EQ(-1, countOf("abc"));

  // No heap for the working arrays: the text is ignored, nothing leaks.
  fake.fail = false;
  size_t before = heapBytesInUse(engine->heap);
  // Under either allocation limit the text is dropped before segmenting, and the bytes in use come
  // back to where they were.
  for (size_t allowed : {0u, 1u}) {
    heapSetLimits(engine->heap, kHeapNoLimit, allowed);
    add({"abc"}, 3);
    EXPECT_EQ(-1, countOf("abc"));
    EXPECT_EQ(before, heapBytesInUse(engine->heap));
  }
  heapSetLimits(engine->heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_EQ(1, fake.calls);
  EXPECT_EQ(0, engine->wordTable.structuredWordCount());
}

}  // namespace
}  // namespace velmora
