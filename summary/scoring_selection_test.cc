// Sentence scoring, selection and gap filling.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::joinTokens;
using testing::newEngine;
using testing::TokenText;
using namespace testing::gbk;

typedef std::vector<std::pair<int32_t, double>> Words;  // (slot, weight)

// Puts the words on record `r`'s list, the first given ending up newest.
void giveWords(SummaryEngine& engine, int32_t r, const Words& words) {
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    SentenceWord* node = engine.sentences.newWord();
    ASSERT_NE(nullptr, node);
    node->slot = it->first;
    node->weight = it->second;
    node->next = engine.sentences[r].words;
    engine.sentences[r].words = node;
  }
}

// Closes `n` empty records.
void closeRecords(SummaryEngine& engine, int32_t n) {
  for (int32_t i = 0; i < n; i++) engine.sentences.close(0, 0);
}

// Lists the slots, each with a value below the one before.
void setCountList(TopWords& top, const std::vector<int32_t>& slots) {
  for (size_t i = 0; i < slots.size(); i++)
    top.offerByCount(slots[i], 10.0 - static_cast<double>(i));
}
void setSpreadList(TopWords& top, const std::vector<int32_t>& slots) {
  for (size_t i = 0; i < slots.size(); i++)
    top.offerBySpread(slots[i], 10.0 - static_cast<double>(i));
}

// A record with three words all in the count list, one of them also in the
// spread list, in a document with 4 spread-list hits in all:
// (3 + 1 + 1/5) x weightSum.
TEST(SentenceScoring, FactorGrowsByOnePerCountWordAndAShareForSpreadWords) {
  auto engine = newEngine();
  closeRecords(*engine, 4);
  setCountList(engine->topWords, {1, 2, 3});
  setSpreadList(engine->topWords, {2, 4, 5});
  giveWords(*engine, 0, {{1, 1.0}, {2, 2.0}, {3, 3.0}});
  giveWords(*engine, 1, {{4, 1.0}, {5, 1.5}});  // spread words only
  giveWords(*engine, 2, {{2, 2.0}});
  // record 3 has no words
  engine->scoreSentences();

  const SentenceRecord* s = engine->sentences.records();
  EXPECT_EQ(3, s[0].countTopHits);
  EXPECT_EQ(1, s[0].spreadTopHits);
  EXPECT_DOUBLE_EQ(6.0, s[0].weightSum);
  EXPECT_DOUBLE_EQ((3 + 1 + 1.0 / 5) * 6.0, s[0].score);
  EXPECT_DOUBLE_EQ((0 + 1 + 2.0 / 5) * 2.5, s[1].score);
  EXPECT_DOUBLE_EQ((1 + 1 + 1.0 / 5) * 2.0, s[2].score);
  EXPECT_EQ(0.0, s[3].score);
}

TEST(SentenceScoring, WithoutSpreadHitsTheFactorIsCountHitsPlusOne) {
  auto engine = newEngine();
  closeRecords(*engine, 2);
  setCountList(engine->topWords, {7, 8});
  giveWords(*engine, 0, {{7, 0.5}, {8, 0.25}, {9, 1.0}});
  giveWords(*engine, 1, {{9, 1.0}});
  engine->scoreSentences();
  EXPECT_DOUBLE_EQ(3 * 1.75, engine->sentences[0].score);
  EXPECT_DOUBLE_EQ(1 * 1.0, engine->sentences[1].score);
}

// A list position takes part only when its value is above 0.00001: the
// unfilled positions (slot 0, value 0) never match a word in slot 0.
TEST(SentenceScoring, ListPositionsMatchOnlyAboveTheThreshold) {
  struct Case {
    double value;
    bool matches;
  };
  const Case cases[] = {{0.0, false}, {0.00001, false}, {0.00002, true}, {3.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    for (int list = 0; list < 2; list++) {
      auto engine = newEngine();
      closeRecords(*engine, 1);
      if (list == 0) {
        engine->topWords.offerByCount(0, c.value);
      } else {
        engine->topWords.offerBySpread(0, c.value);
      }
      giveWords(*engine, 0, {{0, 1.0}});
      engine->scoreSentences();
      // A count-list hit doubles the factor; a spread-list hit, the only one
      // in the document, adds 1/2.
      double hit = list == 0 ? 2.0 : 1.5;
      EXPECT_DOUBLE_EQ(c.matches ? hit : 1.0, engine->sentences[0].score) << "list " << list;
    }
  }
}

// weightSum is added to, not cleared; hit counts are overwritten. Records
// from the open one on, the open one included, are not scored.
TEST(SentenceScoring, WeightSumAccumulatesAndOnlyMadeRecordsAreScored) {
  auto engine = newEngine();
  closeRecords(*engine, 1);
  setCountList(engine->topWords, {5});
  engine->sentences[0].weightSum = 1.5;
  engine->sentences[0].countTopHits = 9;
  giveWords(*engine, 0, {{5, 0.5}});
  giveWords(*engine, 1, {{5, 0.5}});
  engine->scoreSentences();
  EXPECT_DOUBLE_EQ(2.0, engine->sentences[0].weightSum);
  EXPECT_EQ(1, engine->sentences[0].countTopHits);
  EXPECT_DOUBLE_EQ(2 * 2.0, engine->sentences[0].score);
  EXPECT_EQ(0.0, engine->sentences[1].weightSum);
  EXPECT_EQ(0.0, engine->sentences[1].score);
}

// Records 0 .. scores.size()-1 with the given scores and token counts.
void setRecords(SummaryEngine& engine, const std::vector<double>& scores,
                const std::vector<int32_t>& tokenCounts = {}) {
  for (int32_t i = 0; i < static_cast<int32_t>(scores.size()); i++) {
    engine.sentences.close(i * 100, i * 100 + 50);
    SentenceRecord& r = engine.sentences[i];
    r.score = scores[static_cast<size_t>(i)];
    r.tokenCount = tokenCounts.empty() ? 0 : tokenCounts[static_cast<size_t>(i)];
  }
}

std::vector<int32_t> selectedOrdinals(const SummaryEngine& engine, int32_t count) {
  std::vector<int32_t> ordinals;
  for (int32_t i = 0; i < count; i++) ordinals.push_back(engine.selection.pick(i).ordinal);
  return ordinals;
}

TEST(SentenceSelection, PicksTheBestByScorePerTokenInDocumentOrder) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    std::vector<int32_t> tokenCounts;
    int32_t n;
    std::vector<int32_t> expected;
  };
  std::vector<double> fifty;
  for (int i = 0; i < 50; i++) fifty.push_back(1.0 + i);
  std::vector<int32_t> lastTwenty;
  for (int i = 30; i < 50; i++) lastTwenty.push_back(i);

  const Case cases[] = {
      {"equal best scores: the lower ordinal first", {0.7, 0.9, 0.9, 0.2}, {}, 2, {1, 2}},
      {"picked 9, 2, 5: put in document order",
       {0.1, 0.1, 0.8, 0.1, 0.1, 0.7, 0.1, 0.1, 0.1, 0.9},
       {},
       3,
       {2, 5, 9}},
      {"score per token: 10/(4+1) loses to 9/(2+1)", {10.0, 9.0}, {4, 2}, 1, {1}},
      {"no more than 20", fifty, {}, 30, lastTwenty},
      {"no more than there are", {0.3, 0.2, 0.1}, {}, 5, {0, 1, 2}},
      {"none for n of 0", {0.3, 0.2}, {}, 0, {}},
      {"none for a negative n", {0.3, 0.2}, {}, -4, {}},
      // Without a score above 0 the pick is the record whose ordinal is the
      // pick number...
      {"fallback by pick number", {0.0, 0.0, 0.0, 0.0, 0.0}, {}, 3, {0, 1, 2}},
      {"fallback after a scored pick", {0.0, 0.0, 0.0, 0.5, 0.0}, {}, 3, {1, 2, 3}},
      // ...or, when that record is picked already, the first one not picked.
      {"fallback record already picked", {0.0, 0.5, 0.0}, {}, 2, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = newEngine();
    setRecords(*engine, c.scores, c.tokenCounts);
    engine->selectSentences(c.n);
    EXPECT_EQ(c.expected, selectedOrdinals(*engine, static_cast<int32_t>(c.expected.size())));
    int32_t flagged = 0;
    for (int32_t i = 0; i < engine->sentences.count(); i++)
      flagged += engine->sentences[i].selectedFlag;
    EXPECT_EQ(static_cast<int32_t>(c.expected.size()), flagged);
    // Entries beyond the picks are not touched.
    if (c.expected.size() < static_cast<size_t>(kMaxSelected)) {
      EXPECT_EQ(0, engine->selection.pick(static_cast<int32_t>(c.expected.size())).end);
    }
  }
}

// Every score is divided by tokenCount + 1, whatever n is; the copies share
// the word list of their record.
TEST(SentenceSelection, EveryScoreIsDividedOnceAndPicksShareTheirWordLists) {
  auto engine = newEngine();
  setRecords(*engine, {6.0, 5.0, 0.0}, {2, 0, 7});
  giveWords(*engine, 0, {{3, 1.0}});
  engine->selectSentences(0);
  EXPECT_EQ(2.0, engine->sentences[0].score);
  EXPECT_EQ(5.0, engine->sentences[1].score);
  EXPECT_EQ(0.0, engine->sentences[2].score);
  EXPECT_EQ(0, engine->sentences[0].selectedFlag);

  setRecords(*engine, {6.0, 5.0, 0.0}, {2, 0, 7});
  engine->selectSentences(1);
  EXPECT_EQ(1, engine->selection.pick(0).ordinal);
  EXPECT_EQ(5.0, engine->selection.pick(0).score);
  engine->selectSentences(1);  // the next request's pick: record 1 is taken
  EXPECT_EQ(0, engine->selection.pick(0).ordinal);
  EXPECT_EQ(engine->sentences[0].words, engine->selection.pick(0).words);
}

// Records 0 .. count-1 and a selection of the given ordinals, made by
// scoring those records 1 and the others 0.
void setPicks(SummaryEngine& engine, int32_t count, const std::vector<int32_t>& picks) {
  std::vector<double> scores(static_cast<size_t>(count), 0.0);
  for (int32_t ordinal : picks) scores[static_cast<size_t>(ordinal)] = 1.0;
  setRecords(engine, scores);
  engine.selectSentences(static_cast<int32_t>(picks.size()));
  ASSERT_EQ(picks, selectedOrdinals(engine, static_cast<int32_t>(picks.size())));
}

TEST(GapFilling, ASingleSentenceGapIsFilledAtTheCostOfTheLastPick) {
  struct Case {
    std::vector<int32_t> picks;
    int32_t n;
    std::vector<int32_t> expected;
  };
  std::vector<int32_t> gapAtTheEnd;  // 0 .. 18, 20
  for (int32_t i = 0; i < 19; i++) gapAtTheEnd.push_back(i);
  gapAtTheEnd.push_back(20);
  std::vector<int32_t> noGap;
  for (int32_t i = 0; i < 20; i++) noGap.push_back(i);

  const Case cases[] = {
      {{1, 3}, 2, {1, 2}},
      {{2, 4, 6, 9}, 4, {2, 3, 4, 6}},  // the pair 4, 6 is not examined
      {{5, 7, 20}, 3, {5, 6, 7}},
      {{1, 2, 5}, 3, {1, 2, 5}},  // gaps of 0 and 2 sentences stay
      // After a fill the next pair looked at is three positions on: 4, 6 is
      // skipped, 6, 8 is filled.
      {{2, 4, 6, 8, 10}, 5, {2, 3, 4, 6, 7}},
      {{0, 1, 3}, 3, {0, 1, 2}},  // the last pair: the last pick is replaced
      {gapAtTheEnd, 25, noGap},   // works on 20 picks at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.picks));
    auto engine = newEngine();
    setPicks(*engine, 30, c.picks);
    engine->fillGaps(c.n);
    EXPECT_EQ(c.expected, selectedOrdinals(*engine, static_cast<int32_t>(c.expected.size())));
  }
}

TEST(GapFilling, InsertedRecordIsACopyOfItsCurrentStateAndStaysUnflagged) {
  auto engine = newEngine();
  setPicks(*engine, 30, {1, 3});
  engine->sentences[2].score = 0.25;
  engine->fillGaps(2);
  EXPECT_EQ(2, engine->selection.pick(1).ordinal);
  EXPECT_EQ(0.25, engine->selection.pick(1).score);
  EXPECT_EQ(engine->sentences[2].start, engine->selection.pick(1).start);
  EXPECT_EQ(0, engine->sentences[2].selectedFlag);
}

TEST(GapFilling, NothingChangesWhenThereAreFewerSentencesThanWanted) {
  auto engine = newEngine();
  setPicks(*engine, 3, {0, 2});
  engine->fillGaps(5);
  EXPECT_EQ((std::vector<int32_t>{0, 2}), selectedOrdinals(*engine, 2));
}

// The passes together on a document a reader can follow by hand.
TEST(SentenceScoring, HandCheckedDocumentThroughWeighingScoringAndSelection) {
  std::vector<std::string> tokens = {
      kWordA, kWordB,  kFiller, kStop,  // S0: A B (serials 1, 2)
      kWordA, kWordA,  kFiller, kStop,  // S1: A A (serials 3, 4)
      kWordC, kFiller, kStop,           // S2: C (serial 5)
  };
  // Pad every sentence to at least 41 bytes with 2-byte tokens, which are
  // neither words nor delimiters.
  std::vector<std::string> padded;
  for (const std::string& t : tokens) {
    if (t == kFiller) {
      for (int i = 0; i < 18; i++) padded.push_back(t);
    } else {
      padded.push_back(t);
    }
  }
  TokenText doc = joinTokens(padded);
  auto engine = newEngine();
  testing::runPass(*engine, doc.text, doc.ends);
  engine->scoreSentences();
  ASSERT_EQ(3, engine->sentences.count());

  // Counts A 3, B 1, C 1; weights count x log10 4. A's serials 1, 3, 4 have
  // mean 8/3 and spread 42/9; B and C, met once, have none. Count list:
  // A, B, C; spread list: A; spread hits in all: 2.
  const double log4 = 0.60205999132796239;
  double s0 = (2 + 1 + 1.0 / 3) * (3 * log4 + log4);  // A, B
  double s1 = (1 + 1 + 1.0 / 3) * (3 * log4);         // A
  double s2 = (1 + 1 + 0.0) * log4;                   // C
  EXPECT_DOUBLE_EQ(s0, engine->sentences[0].score);
  EXPECT_DOUBLE_EQ(s1, engine->sentences[1].score);
  EXPECT_DOUBLE_EQ(s2, engine->sentences[2].score);
  EXPECT_NEAR(42.0 / 9, engine->topWords.bySpread().positions[0].value, 1e-12);

  // Per token (2, 2 and 1 tokens): s0/3 > s1/3 > s2/2.
  engine->selectSentences(2);
  EXPECT_EQ((std::vector<int32_t>{0, 1}), selectedOrdinals(*engine, 2));
  EXPECT_DOUBLE_EQ(s0 / 3, engine->sentences[0].score);
  EXPECT_DOUBLE_EQ(s2 / 2, engine->sentences[2].score);
}

}  // namespace
}  // namespace velmora
