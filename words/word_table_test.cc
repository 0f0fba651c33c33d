#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nlpe/nlpe.h"
#include "tests/test_support.h"
#include "words/word_hash.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::TokenText;

class WordTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = testing::newEngine();
    fake.install(*engine);
  }

  // Segments and counts the stated tokens with weight 1, as a document.
  bool count(const std::vector<std::string>& tokens) {
    TokenText doc = joinTokens(tokens);
    fake.ends = doc.ends;
    int32_t entries = static_cast<int32_t>(doc.text.size()) + 1;
    std::vector<int32_t> boundaries(entries, 0);
    std::vector<uint16_t> tags(entries, nlpe::kTagFill);
    return engine->segmentAndCount(doc.text.c_str(), entries, boundaries.data(), tags.data(), 1);
  }

  std::vector<int32_t> serialsOf(const char* word) {
    std::vector<int32_t> serials;
    int32_t slot = engine->wordTable.findWord(word);
    if (slot < 0) return serials;
    for (const OccurrenceNode* n = engine->wordTable.occurrences(slot); n != nullptr; n = n->next)
      serials.push_back(n->serial);
    return serials;
  }

  int32_t countOf(const char* word) {
    int32_t slot = engine->wordTable.findWord(word);
    return slot < 0 ? -1 : engine->wordTable.entry(slot).count;
  }

  std::unique_ptr<SummaryEngine> engine;
  FakeSegmenter fake;
};

TEST_F(WordTableTest, RepeatedWordsGetCountsAndNewestFirstSerials) {
  ASSERT_TRUE(count({"ABC", "xyz", "ABC"}));
  EXPECT_EQ(2, countOf("ABC"));
  EXPECT_EQ((std::vector<int32_t>{3, 1}), serialsOf("ABC"));
  EXPECT_EQ(1, countOf("xyz"));
  EXPECT_EQ((std::vector<int32_t>{2}), serialsOf("xyz"));
  EXPECT_EQ(3, engine->wordTable.occurrenceSerial());
}

TEST_F(WordTableTest, OnlyTokensOfThreeToSixtyThreeBytesAreCountedAndNumbered) {
  std::string len63(63, 'q');
  std::string len64(64, 'r');
  ASSERT_TRUE(count({"a", "\xA1\xA3", "abc", len64, len63, "\xD6\xD0", "abc"}));  // 。 中
  EXPECT_EQ(-1, countOf("a"));
  EXPECT_EQ(-1, countOf("\xA1\xA3"));
  EXPECT_EQ(-1, countOf(len64.c_str()));
  EXPECT_EQ(1, countOf(len63.c_str()));
  // Skipped tokens take no serial: abc, the 63-byte word, abc.
  EXPECT_EQ((std::vector<int32_t>{3, 1}), serialsOf("abc"));
  EXPECT_EQ((std::vector<int32_t>{2}), serialsOf(len63.c_str()));
}

TEST_F(WordTableTest, StructuredWordContinuesItsCountInTheDocument) {
  int32_t slot;
  const std::string conclusion = testing::gbkOf("结论");
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(conclusion.c_str(), 5, &slot));
  ASSERT_TRUE(count({conclusion, "abc", conclusion}));
  EXPECT_EQ(7, countOf(conclusion.c_str()));
  // A known word gets a node for each occurrence.
  EXPECT_EQ((std::vector<int32_t>{3, 1}), serialsOf(conclusion.c_str()));
}

TEST_F(WordTableTest, NewWordInSlotThatStillHasAListGetsNoNode) {
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord("abc", 1, &slot));
  engine->wordTable.linkOccurrence(slot, engine->wordTable.newOccurrence(99));
  // Empty the slot; the list stays. The word comes back as new.
  ASSERT_EQ(kKnownWord, engine->wordTable.addWord("abc", -1, &slot));
  ASSERT_TRUE(count({"abc"}));
  EXPECT_EQ(1, countOf("abc"));
  EXPECT_EQ((std::vector<int32_t>{99}), serialsOf("abc"));
  EXPECT_EQ(1, engine->wordTable.occurrenceSerial());  // the serial is used all the same
}

TEST_F(WordTableTest, TokenListIsReadUpToFirstZeroAndSkipsBrokenSpans) {
  std::string text = "ABCDEFGHIJKLMNOPQRST";
  // [0,3) ABC; [3,6) DEF; [6,4) backwards; [4,10) EFGHIJ; [10,-5) and
  // [-5,13) negative; [13,16) NOP; then the list ends at the zero.
  fake.ends = {3, 6, 4, 10, -5, 13, 16, 0, 19};
  std::vector<int32_t> boundaries(21, 0);
  std::vector<uint16_t> tags(21, nlpe::kTagFill);
  ASSERT_TRUE(engine->segmentAndCount(text.c_str(), 21, boundaries.data(), tags.data(), 1));
  EXPECT_EQ(1, countOf("ABC"));
  EXPECT_EQ(1, countOf("DEF"));
  EXPECT_EQ(1, countOf("EFGHIJ"));
  EXPECT_EQ(1, countOf("NOP"));
  EXPECT_EQ(-1, countOf("QRS"));
  EXPECT_EQ(4, engine->wordTable.occurrenceSerial());
}

TEST_F(WordTableTest, NeverReadsMoreEntriesThanTheCountGiven) {
  // An array of exactly two entries, with no zero among them.
  std::string text = "ABCDEFGHI";
  fake.ends = {3, 6, 9};
  std::vector<int32_t> boundaries(2, 0);
  std::vector<uint16_t> tags(2, nlpe::kTagFill);
  ASSERT_TRUE(engine->segmentAndCount(text.c_str(), 2, boundaries.data(), tags.data(), 1));
  EXPECT_EQ(1, countOf("DEF"));
  EXPECT_EQ(-1, countOf("GHI"));
}

TEST_F(WordTableTest, FailingSegmentationChangesNothing) {
  ASSERT_TRUE(count({"abc", "abc"}));
  fake.fail = true;
  EXPECT_FALSE(count({"abc", "xyz"}));
  EXPECT_EQ(2, countOf("abc"));
  EXPECT_EQ(-1, countOf("xyz"));
  EXPECT_EQ(2, engine->wordTable.occurrenceSerial());
  EXPECT_FALSE(engine->segmentAndCount(nullptr, 1, nullptr, nullptr, 1));
}

TEST_F(WordTableTest, ExhaustedHeapStillCountsTokensWithoutNodes) {
  heapSetLimits(engine->heap, kHeapNoLimit, 1);  // one node, then nothing
  ASSERT_TRUE(count({"abc", "abc", "xyz", "abc"}));
  heapSetLimits(engine->heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_EQ(3, countOf("abc"));
  EXPECT_EQ(1, countOf("xyz"));
  EXPECT_EQ(4, engine->wordTable.occurrenceSerial());
  EXPECT_EQ((std::vector<int32_t>{1}), serialsOf("abc"));
  EXPECT_TRUE(serialsOf("xyz").empty());
}

// Finds a word other than `word` whose walk starts in the same slot.
std::string collidingWord(const char* word) {
  int32_t target = wordHash(word, kWordTableSize);
  char candidate[32];
  for (unsigned i = 0;; i++) {
    std::snprintf(candidate, sizeof(candidate), "w%u", i);
    if (wordHash(candidate, kWordTableSize) == target) return candidate;
  }
}

TEST_F(WordTableTest, LookupStopsAtAnEmptiedSlotOnTheWalk) {
  std::string other = collidingWord("abc");
  int32_t first, second;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord("abc", 1, &first));
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(other.c_str(), 1, &second));
  ASSERT_NE(first, second);
  EXPECT_EQ(second, engine->wordTable.findWord(other.c_str()));
  // Structured data empties the first slot: the walk now ends there.
  ASSERT_EQ(kKnownWord, engine->wordTable.addWord("abc", -1, &first));
  EXPECT_EQ(-1, engine->wordTable.findWord(other.c_str()));
  EXPECT_EQ(-1, engine->wordTable.findWord("abc"));
  // And the next insertion enters the word afresh in the emptied slot.
  int32_t again;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(other.c_str(), 4, &again));
  EXPECT_EQ(first, again);
  EXPECT_EQ(4, engine->wordTable.entry(again).count);
}

TEST_F(WordTableTest, CountsWrapInThirtyTwoBits) {
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord("abc", INT32_MAX, &slot));
  ASSERT_EQ(kKnownWord, engine->wordTable.addWord("abc", 1, &slot));
  EXPECT_EQ(INT32_MIN, engine->wordTable.entry(slot).count);
  EXPECT_EQ(-1, engine->wordTable.findWord("abc"));  // a negative count frees the slot
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The walk as written out plainly: up to 262144 misses for a lookup.
int32_t plainFind(const SummaryEngine& engine, const char* word) {
  int32_t slot = wordHash(word, kWordTableSize);
  for (int32_t misses = 0;;) {
    if (engine.wordTable.entry(slot).count <= 0) return -1;
    if (std::string(engine.wordTable.entry(slot).text) == word) return slot;
    if (++misses == kWordTableSize) return -1;
    slot = wordRehash(word, slot, kWordTableSize);
  }
}

TEST(WordTableFull, WalksThatGoRoundEndAsTheProbeLimitWould) {
  std::unique_ptr<SummaryEngine> engine = testing::newEngine();
  const WordTable& table = engine->wordTable;
  // Words of their own until all but 64 slots are taken; near the end most
  // walks go round without meeting a free slot and give up.
  const int32_t kFree = 64;
  char text[16];
  std::string last;
  int32_t lastSlot = -1;
  for (int32_t i = 0; table.usedSlotTotal() < kWordTableSize - kFree; i++) {
    std::snprintf(text, sizeof(text), "s%d", i);
    int32_t slot = -1;
    if (engine->wordTable.addWord(text, 1, &slot) != kNewWord) continue;
    last = text;
    lastSlot = slot;
  }
  // A word entered far along its own walk is found there.
  EXPECT_NE(wordHash(last.c_str(), kWordTableSize), lastSlot);
  EXPECT_EQ(lastSlot, plainFind(*engine, last.c_str()));
  EXPECT_EQ(lastSlot, table.findWord(last.c_str()));

  // Unknown words: found nowhere, and entered only where the full walk
  // would have met a free slot.
  int gaveUp = 0;
  for (int i = 0; i < 12; i++) {
    std::snprintf(text, sizeof(text), "new%d", i);
    ASSERT_EQ(plainFind(*engine, text), engine->wordTable.findWord(text)) << text;
    int32_t freeSlot = -1;
    int32_t walkSlot = wordHash(text, kWordTableSize);
    for (int32_t misses = 0; misses <= kWordTableSize; misses++) {
      if (engine->wordTable.entry(walkSlot).count <= 0) {
        freeSlot = walkSlot;
        break;
      }
      walkSlot = wordRehash(text, walkSlot, kWordTableSize);
    }
    int32_t got = -1;
    AddOutcome outcome = engine->wordTable.addWord(text, 1, &got);
    if (freeSlot < 0) {
      EXPECT_EQ(kGaveUp, outcome) << text;
      gaveUp++;
    } else {
      EXPECT_EQ(kNewWord, outcome) << text;
      EXPECT_EQ(freeSlot, got) << text;
    }
  }
  EXPECT_GT(gaveUp, 0);  // the table is full enough for walks to go round
}

}  // namespace
}  // namespace velmora
