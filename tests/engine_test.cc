#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/summary_engine.h"
#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::newEngine;

void expectEmptyDocumentState(const SummaryEngine& engine) {
  for (int32_t slot = 0; slot < kWordTableSize; slot++) {
    ASSERT_EQ(0, engine.wordTable[slot].count) << slot;
    ASSERT_EQ('\0', engine.wordTable[slot].text[0]) << slot;
    ASSERT_EQ(nullptr, engine.occurrenceHeads[slot]) << slot;
  }
  EXPECT_EQ(0, engine.sentences.count());
  EXPECT_EQ(0, engine.structWordCount);
  EXPECT_EQ(0, engine.occurrenceSerial);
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
  EXPECT_EQ(nullptr, noHeads->occurrenceHeads);
  // The heads fit, the sentence array does not.
  std::unique_ptr<SummaryEngine> noSentences(new SummaryEngine(kHeapNoLimit, 1));
  EXPECT_FALSE(noSentences->usable());
  EXPECT_NE(nullptr, noSentences->occurrenceHeads);
  EXPECT_FALSE(noSentences->sentences.usable());
  // A byte cap below the heads' size.
  std::unique_ptr<SummaryEngine> tiny(new SummaryEngine(1024, kHeapNoLimit));
  EXPECT_FALSE(tiny->usable());
}

TEST(Engine, ResetClearsEveryTableAndFreesWordLists) {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  size_t baseline = heapBytesInUse(engine->heap);
  int32_t slot;
  ASSERT_EQ(kNewWord, engine->addWord(testing::gbkOf("中国").c_str(), 3, &slot));
  engine->structWordCount = 7;
  engine->occurrenceSerial = 9;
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
  engine->slotWork[slot].attachedRecord = 3;
  // Occurrence lists are released by each request, not by the reset: the
  // reset only forgets the heads.
  engine->releaseOccurrences();

  engine->reset();
  expectEmptyDocumentState(*engine);
  EXPECT_EQ(baseline, heapBytesInUse(engine->heap));
  EXPECT_EQ(-1, engine->findWord(testing::gbkOf("中国").c_str()));
}

TEST(Engine, NodesComeZeroedFromTheHeapOrNull) {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  OccurrenceNode* occurrence = engine->newOccurrence(-42);
  ASSERT_NE(nullptr, occurrence);
  EXPECT_EQ(-42, occurrence->serial);
  EXPECT_EQ(nullptr, occurrence->next);
  engine->linkOccurrence(5, occurrence);
  SentenceWord* word = engine->sentences.newWord();
  ASSERT_NE(nullptr, word);
  EXPECT_EQ(0, word->slot);
  EXPECT_EQ(0.0, word->weight);
  EXPECT_EQ(nullptr, word->next);
  engine->sentences[0].words = word;

  heapSetLimits(engine->heap, kHeapNoLimit, 0);
  EXPECT_EQ(nullptr, engine->newOccurrence(1));
  EXPECT_EQ(nullptr, engine->sentences.newWord());
  heapSetLimits(engine->heap, kHeapNoLimit, kHeapNoLimit);

  engine->releaseOccurrences();
  EXPECT_EQ(nullptr, engine->occurrenceHeads[5]);
  engine->releaseOccurrences();  // nothing left: changes nothing
  EXPECT_EQ(nullptr, engine->occurrenceHeads[5]);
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
    OccurrenceNode* node = engine->newOccurrence(serial);
    ASSERT_NE(nullptr, node);
    engine->linkOccurrence(serial % kWordTableSize, node);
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
