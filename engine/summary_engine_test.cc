#include "engine/summary_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::newEngine;

void expectEmptyDocumentState(const SummaryEngine& engine) {
  for (int32_t slot = 0; slot < kWordTableSize; slot++) {
    ASSERT_EQ(0, engine.wordTable.entry(slot).count) << slot;
    ASSERT_EQ('\0', engine.wordTable.entry(slot).text[0]) << slot;
    ASSERT_EQ(nullptr, engine.wordTable.occurrences(slot)) << slot;
  }
  EXPECT_EQ(0, engine.sentences.count());
  EXPECT_EQ(0, engine.wordTable.structuredWordCount());
  EXPECT_EQ(0, engine.wordTable.occurrenceSerial());
  SentenceRecord zero;
  std::memset(&zero, 0, sizeof(zero));
  for (int32_t i = 0; i < kMaxSentences; i++)
    ASSERT_EQ(0, std::memcmp(&zero, &engine.sentences[i], sizeof(zero))) << "record " << i;
  for (int32_t i = 0; i < kMaxSelected; i++)
    ASSERT_EQ(0, std::memcmp(&zero, &engine.selection.pick(i), sizeof(zero))) << "selected " << i;
  for (int32_t i = 0; i < kTopTenSize; i++) {
    EXPECT_EQ(0, engine.topWords.byCount().positions[i].slot);
    EXPECT_EQ(0.0, engine.topWords.byCount().positions[i].value);
    EXPECT_EQ(0, engine.topWords.bySpread().positions[i].slot);
    EXPECT_EQ(0.0, engine.topWords.bySpread().positions[i].value);
  }
}

TEST(Engine, ConstructionLeavesAnEmptyUsableEngine) {
  std::unique_ptr<SummaryEngine> engine(new SummaryEngine());
  ASSERT_TRUE(engine->usable());
  expectEmptyDocumentState(*engine);
}

TEST(Engine, DestroyRightAfterConstructionReleasesEverything) {
  // Run under the sanitizers, a leak here fails the build.
  delete new SummaryEngine();
}

TEST(Engine, ConstructionWithoutMemoryIsReportedNotHalfUsed) {
  // No allocation at all: no list heads.
  std::unique_ptr<SummaryEngine> noHeads(new SummaryEngine(kHeapNoLimit, 0));
  EXPECT_FALSE(noHeads->usable());
  EXPECT_FALSE(noHeads->wordTable.usable());
  // The heads fit, the sentence array does not.
  std::unique_ptr<SummaryEngine> noSentences(new SummaryEngine(kHeapNoLimit, 1));
  EXPECT_FALSE(noSentences->usable());
  EXPECT_TRUE(noSentences->wordTable.usable());
  EXPECT_FALSE(noSentences->sentences.usable());
  // A byte cap below the heads' size.
  std::unique_ptr<SummaryEngine> tiny(new SummaryEngine(1024, kHeapNoLimit));
  EXPECT_FALSE(tiny->usable());
}

TEST(Engine, ResetClearsEveryTableAndFreesWordLists) {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  size_t baseline = heapBytesInUse(engine->heap);
  // Structured words, then a counted document: both counters move.
  testing::FakeSegmenter fake;
  fake.install(*engine);
  const testing::TokenText words = testing::joinTokens({"abc", "xyz", "abc"});
  fake.ends = words.ends;
  engine->addStructuredWords(words.text.c_str(), 2);
  ASSERT_EQ(2, engine->wordTable.structuredWordCount());
  std::vector<int32_t> boundaries(words.text.size() + 1, 0);
  std::vector<uint16_t> tags(words.text.size() + 1, 0);
  ASSERT_TRUE(engine->segmentAndCount(words.text.c_str(), static_cast<int32_t>(boundaries.size()),
                                      boundaries.data(), tags.data(), 1));
  ASSERT_EQ(3, engine->wordTable.occurrenceSerial());
  int32_t slot;
  const std::string china = testing::gbkOf("中国");
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(china.c_str(), 3, &slot));
  // Records with word lists, the open record beyond the last one included.
  engine->sentences.close(0, 50);
  engine->sentences.close(0, 50);
  for (int32_t r = 0; r <= 2; r++) {
    engine->sentences[r].end = 50;
    engine->sentences[r].score = 1.5;
    for (int w = 0; w < 3; w++) {
      SentenceWord* word = engine->sentences.newWord();
      ASSERT_NE(nullptr, word);
      word->slot = slot;
      word->next = engine->sentences[r].words;
      engine->sentences[r].words = word;
    }
  }
  engine->topWords.offer(slot, 3, 0.5);
  engine->selectSentences(2);
  // The word step marks the word as attached to the open record 2.
  engine->splitting.weighSlot(slot);
  // Occurrence lists are released by each request, not by the reset: the
  // reset only forgets the heads.
  engine->wordTable.releaseOccurrences();

  engine->reset();
  expectEmptyDocumentState(*engine);
  EXPECT_EQ(baseline, heapBytesInUse(engine->heap));
  EXPECT_EQ(-1, engine->wordTable.findWord(china.c_str()));
  // No mark outlives the reset: the same word on a new record 2 is attached.
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(china.c_str(), 3, &slot));
  engine->sentences.close(0, 50);
  engine->sentences.close(0, 50);
  engine->splitting.weighSlot(slot);
  ASSERT_NE(nullptr, engine->sentences[2].words);
  EXPECT_EQ(slot, engine->sentences[2].words->slot);
}

TEST(Engine, NodesComeZeroedFromTheHeapOrNull) {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  OccurrenceNode* occurrence = engine->wordTable.newOccurrence(-42);
  ASSERT_NE(nullptr, occurrence);
  EXPECT_EQ(-42, occurrence->serial);
  EXPECT_EQ(nullptr, occurrence->next);
  engine->wordTable.linkOccurrence(5, occurrence);
  SentenceWord* word = engine->sentences.newWord();
  ASSERT_NE(nullptr, word);
  EXPECT_EQ(0, word->slot);
  EXPECT_EQ(0.0, word->weight);
  EXPECT_EQ(nullptr, word->next);
  engine->sentences[0].words = word;

  heapSetLimits(engine->heap, kHeapNoLimit, 0);
  EXPECT_EQ(nullptr, engine->wordTable.newOccurrence(1));
  EXPECT_EQ(nullptr, engine->sentences.newWord());
  heapSetLimits(engine->heap, kHeapNoLimit, kHeapNoLimit);

  engine->wordTable.releaseOccurrences();
  EXPECT_EQ(nullptr, engine->wordTable.occurrences(5));
  engine->wordTable.releaseOccurrences();  // nothing left: changes nothing
  EXPECT_EQ(nullptr, engine->wordTable.occurrences(5));
}

// A huge document takes hundreds of MB of nodes; the next reset gives all
// but a bounded part back to the system, and the heap accounts for every
// byte of them in between.
TEST(Engine, ResetAfterAHugeDocumentGivesMemoryBeyondABoundBack) {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  const size_t emptyHeld = heapHeldBytes(engine->heap);
  const size_t emptyInUse = heapBytesInUse(engine->heap);
  const size_t kBound = 64u * 1024u * 1024u;
  const int32_t kOccurrences = 6 * 1024 * 1024;  // 96 MB of nodes
  for (int32_t serial = 1; serial <= kOccurrences; serial++) {
    OccurrenceNode* node = engine->wordTable.newOccurrence(serial);
    ASSERT_NE(nullptr, node);
    engine->wordTable.linkOccurrence(serial % kWordTableSize, node);
  }
  for (int32_t i = 0; i < 3 * 1024 * 1024; i++) {  // 72 MB of word-list nodes
    SentenceWord* word = engine->sentences.newWord();
    ASSERT_NE(nullptr, word);
    word->next = engine->sentences[0].words;
    engine->sentences[0].words = word;
  }
  EXPECT_GT(heapHeldBytes(engine->heap), emptyHeld + 2 * kBound);
  EXPECT_GE(heapBytesInUse(engine->heap), emptyInUse + 168u * 1024u * 1024u);

  engine->reset();
  EXPECT_LE(heapHeldBytes(engine->heap), emptyHeld + kBound);
  EXPECT_EQ(emptyInUse, heapBytesInUse(engine->heap));
  expectEmptyDocumentState(*engine);
}

}  // namespace
}  // namespace velmora
