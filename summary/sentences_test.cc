/*
 * Tests Sentences against a real heap from heapCreate. The fixture allocates the array in SetUp
 * and gives it back before destroying the heap. Each test checks one part of the record life
 * cycle: numbering on close, the full array, release, and an exhausted heap.
 */
#include "summary/sentences.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/heap.h"

namespace velmora {
namespace {

class SentencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    ASSERT_NE(nullptr, heap);
    ASSERT_TRUE(sentences.allocate(heap));
  }
  void TearDown() override {
    // free() comes first, because the array belongs to the heap destroyed next.
    sentences.free();
    heapDestroy(heap);
  }
  HeapHandle heap = nullptr;
  Sentences sentences;
};

TEST_F(SentencesTest, CloseNumbersRecordsAndOpensTheNext) {
  EXPECT_EQ(0, sentences.count());
  EXPECT_TRUE(sentences.hasOpen());
  sentences.open().score = 9.0;
  sentences.open().tokenCount = 3;
  EXPECT_FALSE(sentences.close(4, 20));
  EXPECT_FALSE(sentences.close(20, 31));
  EXPECT_EQ(2, sentences.count());
  EXPECT_EQ(&sentences[2], &sentences.open());
  const SentenceRecord& first = sentences[0];
  EXPECT_EQ(4, first.start);
  EXPECT_EQ(20, first.end);
  EXPECT_EQ(0, first.ordinal);
  EXPECT_EQ(0.0, first.score);     // the open record's score is not kept
  EXPECT_EQ(3, first.tokenCount);  // its words and tokens are
  EXPECT_EQ(1, sentences[1].ordinal);
  EXPECT_EQ(sentences.records() + 1, &sentences[1]);
}

TEST_F(SentencesTest, TheLastCloseFillsTheArrayAndLeavesNoOpenRecord) {
  // kMaxSentences - 1 closes return false; only the one that fills the array returns true.
  for (int32_t i = 0; i < kMaxSentences - 1; i++) ASSERT_FALSE(sentences.close(i, i + 1));
  EXPECT_TRUE(sentences.close(kMaxSentences - 1, kMaxSentences));
  EXPECT_EQ(kMaxSentences, sentences.count());
  EXPECT_FALSE(sentences.hasOpen());
  sentences.release();
  EXPECT_TRUE(sentences.hasOpen());
  // The last record was written by a close, so release zeroes it even though no open record
  // followed.
  EXPECT_EQ(0, sentences[kMaxSentences - 1].end);
}

TEST_F(SentencesTest, ReleaseZeroesWrittenRecordsAndGivesWordListsBack) {
  // Measured after SetUp's array, so the difference is only the word nodes.
  const size_t baseline = heapBytesInUse(heap);
  for (int32_t r = 0; r < 3; r++) {
    for (int w = 0; w < 100; w++) {
      SentenceWord* word = sentences.newWord();
      ASSERT_NE(nullptr, word);
      EXPECT_EQ(0, word->slot);
      EXPECT_EQ(0.0, word->weight);
      EXPECT_EQ(nullptr, word->next);
      word->slot = w;
      word->next = sentences.open().words;
      sentences.open().words = word;
    }
    // The third record stays open: release must free its 100 words too and zero it, records 0 to 2
    // being the count_ + 1 written ones.
    if (r < 2) sentences.close(r * 10, r * 10 + 10);
  }
  EXPECT_GT(heapBytesInUse(heap), baseline);

  sentences.release();
  EXPECT_EQ(0, sentences.count());
  EXPECT_EQ(baseline, heapBytesInUse(heap));
  SentenceRecord zero;
  std::memset(&zero, 0, sizeof(zero));
  for (int32_t i = 0; i <= 2; i++)
    EXPECT_EQ(0, std::memcmp(&zero, &sentences[i], sizeof(zero))) << "record " << i;
}

TEST(Sentences, AnExhaustedHeapGivesNoArrayAndNoWords) {
  HeapHandle heap = heapCreate();
  ASSERT_NE(nullptr, heap);
  Sentences sentences;
  // With the second limit at 0 the heap gives nothing, so neither the array nor a word node can be
  // had; kHeapNoLimit lifts it again.
  heapSetLimits(heap, kHeapNoLimit, 0);
  EXPECT_FALSE(sentences.allocate(heap));
  EXPECT_FALSE(sentences.usable());
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  ASSERT_TRUE(sentences.allocate(heap));
  heapSetLimits(heap, kHeapNoLimit, 0);
  EXPECT_EQ(nullptr, sentences.newWord());
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  sentences.free();
  EXPECT_FALSE(sentences.usable());
  heapDestroy(heap);
}

}  // namespace
}  // namespace velmora
