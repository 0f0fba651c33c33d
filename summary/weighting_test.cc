// Word weighting: each word token is attached once per sentence record with
// its weight, counted in the record's tokens, and offered to the count and
// spread top-ten lists.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nlpe/nlpe.h"
#include "platform/heap.h"
#include "tests/test_support.h"
#include "words/word_hash.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::newEngine;
using testing::runPass;
using testing::Tokens;
using testing::TokenText;
using namespace testing::gbk;

const double kLog4 = 0.60205999132796239;  // log10 of a two-character word's 4 bytes

typedef std::vector<std::pair<int32_t, double>> Listing;

Listing listing(const TopTenList& list) {
  Listing result;
  for (const TopTenPosition& p : list.positions) {
    if (p.value != 0.0) result.emplace_back(p.slot, p.value);
  }
  return result;
}

// (slot, weight) of a record's words, newest first.
Listing recordWords(const SentenceRecord& record) {
  Listing result;
  for (const SentenceWord* w = record.words; w != nullptr; w = w->next)
    result.emplace_back(w->slot, w->weight);
  return result;
}

TEST(TopTenLists, OffersKeepDescendingOrderAndEqualValuesNeverDisplace) {
  struct Offer {
    int32_t slot;
    int32_t count;
  };
  struct Case {
    const char* name;
    std::vector<Offer> offers;
    Listing expected;
  };
  std::vector<Offer> tenDescending;
  for (int32_t i = 1; i <= 10; i++) tenDescending.push_back({i, 11 - i});  // slot i, count 11-i
  std::vector<Offer> fullThenMore = tenDescending;
  fullThenMore.push_back({11, 1});  // equals position 9: stays out
  fullThenMore.push_back({12, 2});  // beats position 9 only: slot 10 drops out
  fullThenMore.push_back({10, 1});  // a dropped word does not come back
  Listing fullExpected;
  for (int32_t i = 1; i <= 9; i++) fullExpected.emplace_back(i, 11 - i);
  fullExpected.emplace_back(12, 2);

  const Case cases[] = {
      {"larger values move ahead", {{1, 3}, {2, 5}, {3, 4}}, {{2, 5}, {3, 4}, {1, 3}}},
      {"equal value stays behind", {{1, 3}, {2, 3}}, {{1, 3}, {2, 3}}},
      {"listed word is not listed twice", {{1, 3}, {2, 5}, {1, 3}}, {{2, 5}, {1, 3}}},
      {"slot 0 is a word like any other", {{0, 2}, {0, 2}, {4, 1}}, {{0, 2}, {4, 1}}},
      {"full list", fullThenMore, fullExpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopWords top;
    top.clear();
    for (const Offer& o : c.offers) top.offer(o.slot, o.count, 0.0);
    EXPECT_EQ(c.expected, listing(top.byCount()));
    EXPECT_EQ(Listing{}, listing(top.bySpread()));  // a spread of 0 never enters
  }
}

TEST(TopTenLists, CountAndSpreadAreRankedEachByItself) {
  TopWords top;
  top.clear();
  top.offer(1, 2, 0.5);
  top.offer(2, 1, 4.0);
  EXPECT_EQ((Listing{{1, 2.0}, {2, 1.0}}), listing(top.byCount()));
  EXPECT_EQ((Listing{{2, 4.0}, {1, 0.5}}), listing(top.bySpread()));
}

// weight = count x log10(byte length), for the shortest and longest words.
TEST(WordWeighting, WeightIsCountTimesLog10OfByteLength) {
  struct Case {
    std::string word;
    int occurrences;
    double weight;
  };
  const Case cases[] = {
      {kWordA, 10, 10 * kLog4},  // about 6.0206
      {"abc", 1, std::log10(3.0)},
      {std::string(63, 'w'), 2, 2 * std::log10(63.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    auto engine = newEngine();
    Tokens doc;
    doc.add(c.word, c.occurrences).fill(41).add(kStop).add(kStop);
    runPass(*engine, doc);
    int32_t slot = engine->wordTable.findWord(c.word.c_str());
    ASSERT_EQ(1, engine->sentences.count());
    Listing words = recordWords(engine->sentences[0]);
    ASSERT_EQ(1u, words.size());
    EXPECT_EQ(slot, words[0].first);
    EXPECT_NEAR(c.weight, words[0].second, 1e-12);
  }
}

// A word is attached once per record, at its first token there; every token
// raises tokenCount. Tokens of 1 or 2 bytes are never weighed.
TEST(WordWeighting, OneNodePerWordPerRecordAndEveryWordTokenCounts) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(kWordA).add(kFiller).add(kWordB).add(kWordA).add("x").add(kWordA).fill(25).add(kStop);
  doc.add(kWordA).fill(37).add(kStop);  // the same word again in the next record
  runPass(*engine, doc);
  ASSERT_EQ(2, engine->sentences.count());
  int32_t a = engine->wordTable.findWord(kWordA);
  int32_t b = engine->wordTable.findWord(kWordB);
  // A occurs four times in all: count 4; B once.
  EXPECT_EQ((Listing{{b, kLog4}, {a, 4 * kLog4}}), recordWords(engine->sentences[0]));
  EXPECT_EQ(4, engine->sentences[0].tokenCount);
  EXPECT_EQ((Listing{{a, 4 * kLog4}}), recordWords(engine->sentences[1]));
  EXPECT_EQ(1, engine->sentences[1].tokenCount);
  EXPECT_EQ((Listing{{a, 4.0}, {b, 1.0}}), listing(engine->topWords.byCount()));
}

// spread = sum of (serial - mean)^2 over the word's occurrences in this
// request; a word met once has spread 0 and never enters the spread list.
TEST(WordWeighting, SpreadIsTheSquaredDistanceOfSerialsFromTheirMean) {
  auto engine = newEngine();
  Tokens doc;
  // Serials: A 1, 4, 7 (mean 4, spread 9 + 0 + 9); B 2, 3 (mean 2.5, spread
  // 0.5); C 5 (once); the 2-byte tokens take no serial.
  doc.add(kWordA).add(kWordB).add(kFiller).add(kWordB).add(kWordA).add(kWordC).add("z");
  // 人民 takes serial 6, A its third.
  doc.fill(20).add(kStop).add(testing::gbkOf("人民")).add(kWordA).fill(33).add(kStop);
  runPass(*engine, doc);
  int32_t a = engine->wordTable.findWord(kWordA);
  int32_t b = engine->wordTable.findWord(kWordB);
  EXPECT_EQ((Listing{{a, 18.0}, {b, 0.5}}), listing(engine->topWords.bySpread()));
}

// The mean is taken over a 64-bit sum: serials near the top of the 32-bit
// range must not wrap.
TEST(WordWeighting, SpreadOfLargeSerialsDoesNotOverflow) {
  auto engine = newEngine();
  engine->wordTable.setOccurrenceSerial(2000000000);
  Tokens doc;
  doc.add(kWordA, 2).fill(37).add(kStop).add(kStop);
  runPass(*engine, doc);
  EXPECT_EQ((Listing{{engine->wordTable.findWord(kWordA), 0.5}}),
            listing(engine->topWords.bySpread()));
}

// A word that structured data entered with weight 5 and that occurs twice
// has count 7; its spread comes from its two occurrences only.
TEST(WordWeighting, StructuredDataRaisesTheCountButNotTheSpread) {
  auto engine = newEngine();
  int32_t slot = -1;
  ASSERT_EQ(kNewWord, engine->wordTable.addWord(kWordA, 5, &slot));
  Tokens doc;
  doc.add(kWordA, 2).fill(37).add(kStop).add(kStop);
  runPass(*engine, doc);
  EXPECT_EQ((Listing{{slot, 7 * kLog4}}), recordWords(engine->sentences[0]));
  EXPECT_EQ((Listing{{slot, 7.0}}), listing(engine->topWords.byCount()));
  EXPECT_EQ((Listing{{slot, 0.5}}), listing(engine->topWords.bySpread()));
}

// Among equal counts the words that occur first in the text win.
TEST(WordWeighting, ElevenEqualCountsKeepTheFirstTenInTextOrder) {
  auto engine = newEngine();
  std::vector<std::string> words;
  for (int i = 0; i < 11; i++) words.push_back(std::string("word") + static_cast<char>('a' + i));
  Tokens doc;
  for (const std::string& w : words) doc.add(w);
  doc.fill(39).add(kStop).add(kStop);
  runPass(*engine, doc);
  Listing expected;
  for (int i = 0; i < 10; i++)
    expected.emplace_back(engine->wordTable.findWord(words[i].c_str()), 1.0);
  EXPECT_EQ(expected, listing(engine->topWords.byCount()));
}

// The "already on this record" marks must not outlive the record they were
// set for: not into the next document after a reset, and not past a request
// that ends with the word on the open record.
TEST(WordWeighting, AttachMarksDoNotLeakAcrossResetsOrRequests) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(kWordA).fill(37).add(kStop).add(kStop);
  runPass(*engine, doc);
  engine->reset();
  runPass(*engine, doc);
  int32_t a = engine->wordTable.findWord(kWordA);
  EXPECT_EQ((Listing{{a, kLog4}}), recordWords(engine->sentences[0]));

  // Request 1 leaves A on the open record 1; request 2, without a reset,
  // fills that same record: A is listed there once, with both tokens.
  engine->reset();
  Tokens first;
  first.fill(39).add(kStop).add(kWordA).add(kStop);  // the last fragment is too short
  runPass(*engine, first);
  Tokens second;
  second.add(kWordA).fill(37).add(kStop).add(kStop);
  runPass(*engine, second);
  ASSERT_EQ(2, engine->sentences.count());
  EXPECT_EQ(1u, recordWords(engine->sentences[1]).size());
  EXPECT_EQ(2, engine->sentences[1].tokenCount);
}

// Spreads reused within a pass must be recomputed in the next one: the
// occurrence lists are new in every request.
TEST(WordWeighting, SpreadIsRecomputedInEveryRequest) {
  auto engine = newEngine();
  Tokens first;
  first.add(kWordA).fill(37).add(kStop).add(kStop);
  runPass(*engine, first);
  EXPECT_EQ(Listing{}, listing(engine->topWords.bySpread()));  // met once: spread 0

  Tokens second;  // no reset: serials 2 and 3 this time
  second.add(kWordA, 2).fill(37).add(kStop).add(kStop);
  runPass(*engine, second);
  EXPECT_EQ((Listing{{engine->wordTable.findWord(kWordA), 0.5}}),
            listing(engine->topWords.bySpread()));
}

// A token that is not in the word table is neither attached nor counted.
TEST(WordWeighting, UnknownWordIsIgnored) {
  auto engine = newEngine();
  engine->splitting.weighWord(kWordA);
  EXPECT_EQ(0, engine->sentences[0].tokenCount);
  EXPECT_EQ(nullptr, engine->sentences[0].words);
  EXPECT_EQ(Listing{}, listing(engine->topWords.byCount()));
}

// The word step on its own, outside a splitting pass (on a fresh engine, and
// after a pass and a reset), computes the spread from the current lists.
TEST(WordWeighting, WordStepOnItsOwnComputesTheCurrentSpread) {
  auto engine = newEngine();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Tokens doc;
    doc.add(kWordA, 1 + round).fill(37).add(kStop).add(kStop);
    TokenText text = joinTokens(doc.list);
    FakeSegmenter segmenter;
    segmenter.ends = text.ends;
    segmenter.install(*engine);
    int32_t entryCount = static_cast<int32_t>(text.text.size()) + 1;
    std::vector<int32_t> boundaries(static_cast<size_t>(entryCount), 0);
    std::vector<uint16_t> tags(static_cast<size_t>(entryCount), nlpe::kTagFill);
    engine->segmentAndCount(text.text.c_str(), entryCount, boundaries.data(), tags.data(), 1);
    engine->segmentAndCount(text.text.c_str(), entryCount, boundaries.data(), tags.data(), 1);
    engine->splitting.weighWord(kWordA);
    // Round 0: serials 1 and 2; round 1: 1, 2, 3 and 4.
    double spread = round == 0 ? 0.5 : 5.0;
    EXPECT_EQ((Listing{{engine->wordTable.findWord(kWordA), spread}}),
              listing(engine->topWords.bySpread()));
    // Between the rounds: a full pass over the same word, then a reset.
    engine->splitting.splitAndWeigh(text.text.c_str(), entryCount, boundaries.data());
    engine->wordTable.releaseOccurrences();
    engine->reset();
    engine->segmenter = Segmenter{nullptr, nullptr};
  }
}

// With the heap exhausted a word goes unlisted on the record, but its tokens
// still count and it is still offered to the lists; scoring copes.
TEST(WordWeighting, ExhaustedHeapLeavesWordsUnlistedButCounted) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(kWordA).add(kWordB).add(kWordA).fill(29).add(kStop).add(kStop);
  runPass(*engine, doc, 1);  // one SentenceWord can be had
  int32_t a = engine->wordTable.findWord(kWordA);
  int32_t b = engine->wordTable.findWord(kWordB);
  EXPECT_EQ((Listing{{a, 2 * kLog4}}), recordWords(engine->sentences[0]));
  EXPECT_EQ(3, engine->sentences[0].tokenCount);
  EXPECT_EQ((Listing{{a, 2.0}, {b, 1.0}}), listing(engine->topWords.byCount()));
  engine->scoreSentences();
  // Only A is on the list: one count hit, one spread hit (serials 1 and 3)
  // out of one in all.
  EXPECT_DOUBLE_EQ((1 + 1 + 1.0 / 2) * 2 * kLog4, engine->sentences[0].score);
}

// A word of three or more bytes whose probe walk starts where `word`'s does.
std::string wordOnTheSameWalk(const char* word) {
  const int32_t first = wordHash(word, kWordTableSize);
  for (int i = 0;; i++) {
    std::string other = "yy" + std::to_string(i);
    if (wordHash(other.c_str(), kWordTableSize) == first) return other;
  }
}

// A summary request hands the counting pass's slots to the weighing pass,
// which then looks no word up and sums the spreads in two sweeps. Records,
// word lists, weights and both lists, spreads to the last bit, must be those
// of the plain pass: with words spread over many sentences and serials far
// from 0, too little room for the slots, a slot emptied by structured data,
// a second request without a reset, and a count that wraps during counting,
// which frees a slot on another word's walk (lookups then find that word
// elsewhere).
TEST(WordWeighting, CountingPassSlotsGiveWhatLookupsGive) {
  Tokens spread;
  for (int s = 0; s < 12; s++) {
    spread.add(kWordA, 1 + s % 3).add(kWordB, s % 2).add("xyz").fill(30);
    if (s % 4 == 0) spread.add(kWordC).add("longer word " + std::to_string(s % 3));
    spread.add(kStop);
  }
  const std::string sameWalk = wordOnTheSameWalk(kWordC);
  Tokens wrap;
  wrap.add(sameWalk).fill(40).add(kStop);
  wrap.add(kWordC).add(sameWalk).fill(40).add(kStop);
  wrap.add(sameWalk, 2).fill(40).add(kStop);
  struct Case {
    const char* name;
    const Tokens& tokens;
    int32_t structuredWeight;  // kWordC's weight before the document, 0: none
    int32_t capacity;          // room for slots; -1: enough
    int requests;              // summary passes without a reset between
  };
  const Case cases[] = {
      {"spread", spread, 0, -1, 1},
      {"no room", spread, 0, 5, 1},
      {"slot emptied first", spread, -3, -1, 1},
      {"no reset between", spread, 2, -1, 3},
      {"count wraps", wrap, 0x7FFFFFFF, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SummaryEngine> engines[2] = {newEngine(), newEngine()};
    TokenText doc = joinTokens(c.tokens.list);
    FakeSegmenter segmenter;
    segmenter.ends = doc.ends;
    for (std::unique_ptr<SummaryEngine>& engine : engines) {
      segmenter.install(*engine);
      int32_t slot;
      if (c.structuredWeight != 0) engine->wordTable.addWord(kWordC, c.structuredWeight, &slot);
      // As after many requests without a reset: the means lose bits.
      engine->wordTable.setOccurrenceSerial(123456789);
    }
    int32_t entryCount = static_cast<int32_t>(doc.text.size()) + 1;
    for (int request = 0; request < c.requests; request++) {
      for (int e = 0; e < 2; e++) {
        SummaryEngine& engine = *engines[e];
        std::vector<int32_t> boundaries(static_cast<size_t>(entryCount), 0);
        std::vector<uint16_t> tags(static_cast<size_t>(entryCount), nlpe::kTagFill);
        std::vector<int32_t> room(static_cast<size_t>(entryCount), 0);
        TokenSlots slots;
        slots.entries = room.data();
        slots.capacity = c.capacity < 0 ? entryCount : c.capacity;
        engine.segmentAndCount(doc.text.c_str(), entryCount, boundaries.data(), tags.data(), 1,
                               e == 0 ? &slots : nullptr);
        engine.splitting.splitAndWeigh(doc.text.c_str(), entryCount, boundaries.data(),
                                       e == 0 ? &slots : nullptr);
        engine.wordTable.releaseOccurrences();
      }
    }
    const SummaryEngine& withSlots = *engines[0];
    const SummaryEngine& plain = *engines[1];
    ASSERT_EQ(plain.sentences.count(), withSlots.sentences.count());
    ASSERT_GT(plain.sentences.count(), 0);
    for (int32_t r = 0; r <= plain.sentences.count() && r < kMaxSentences; r++) {
      const SentenceRecord& a = withSlots.sentences[r];
      const SentenceRecord& b = plain.sentences[r];
      EXPECT_EQ(b.start, a.start) << r;
      EXPECT_EQ(b.end, a.end) << r;
      EXPECT_EQ(b.tokenCount, a.tokenCount) << r;
      EXPECT_EQ(recordWords(b), recordWords(a)) << r;
    }
    EXPECT_EQ(listing(plain.topWords.byCount()), listing(withSlots.topWords.byCount()));
    EXPECT_EQ(listing(plain.topWords.bySpread()), listing(withSlots.topWords.bySpread()));
  }
}

}  // namespace
}  // namespace velmora
