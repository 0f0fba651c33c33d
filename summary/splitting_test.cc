// Sentence splitting: the full-stop style, the delimiters, the length bounds,
// the end extensions and the record limit, each on a document built from
// stated tokens.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "summary/summary_rules.h"
#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::joinTokens;
using testing::newEngine;
using testing::runPass;
using testing::Tokens;
using testing::TokenText;
using namespace testing::gbk;

// Begins with the end extension 言.
const std::string kSpeech = testing::gbkOf("言论");

typedef std::vector<std::pair<int32_t, int32_t>> Spans;

// The [start, end) spans of the records made; also checks what every made
// record must hold.
Spans recordSpans(const SummaryEngine& engine) {
  Spans spans;
  for (int32_t i = 0; i < engine.sentences.count(); i++) {
    EXPECT_EQ(i, engine.sentences[i].ordinal);
    EXPECT_EQ(0.0, engine.sentences[i].score);
    spans.emplace_back(engine.sentences[i].start, engine.sentences[i].end);
  }
  return spans;
}

// Slots on a record's word list, newest first.
std::vector<int32_t> listedSlots(const SentenceRecord& record) {
  std::vector<int32_t> slots;
  for (const SentenceWord* w = record.words; w != nullptr; w = w->next) slots.push_back(w->slot);
  return slots;
}

TEST(FullStopStyle, FirstStyleThatOccursTwiceFromTheMovingSearchPosition) {
  struct Case {
    std::string text;
    int32_t style;
  };
  const Case cases[] = {
      {std::string("a") + kStop + "b" + kStop, 0},
      // 。 once, then ． twice after it
      {std::string("a") + kStop + "b" + kWideDot + "c" + kWideDot, 1},
      // 。 once, after the only two ．, and no "." after it
      {std::string("a") + kWideDot + "b" + kWideDot + "c" + kStop + "d", -1},
      // many ！ and ？, but no full stop twice (kept apart: ！！ holds the bytes of 。)
      {std::string(kWideBang) + "x" + kWideBang + "x" + kWideQuery + "x" + kWideQuery + kStop, -1},
      // an ideographic space followed by ！ holds the bytes of 。 across the
      // character boundary, and that counts
      {std::string(kIdeoSpace) + kWideBang + "x" + kStop, 0},
      {"a.b.c", 2},
      {std::string("a") + kStop + "b.c.", 2},
      // the "." before the first ． lies behind the search position
      {std::string(".x") + kWideDot + "y.", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.style, detectFullStop(c.text.c_str()));
  }
}

TEST(Delimiters, EachDelimiterHasItsFixedIndexAndNothingElseIsOne) {
  const char* const delimiters[] = {"\x09",     "\x0D", "\x0A",    "!",      ".",       "?",
                                    kIdeoSpace, kStop,  kWideBang, kWideDot, kWideQuery};
  ASSERT_EQ(kDelimiterCount, static_cast<int32_t>(std::size(delimiters)));
  for (int32_t i = 0; i < kDelimiterCount; i++) EXPECT_EQ(i, findDelimiter(delimiters[i])) << i;
  const char* const others[] = {kWideComma, kFiller, kCloseQuote, "a", ",", "\xA1", "\xA3"};
  for (const char* token : others) EXPECT_EQ(-1, findDelimiter(token)) << token;
  // Each full-stop style names the delimiter with its own text.
  for (const FullStop& style : kFullStops)
    EXPECT_EQ(style.delimiterIndex, findDelimiter(style.bytes)) << style.bytes;
}

// A fragment ended by the expected full stop becomes a record when it is 41
// to 1023 bytes long, an end extension included.
TEST(SentenceSplitting, LengthBoundsCountTheDelimiterAndTheEndExtension) {
  struct Case {
    int filler;
    bool quote;
    bool recorded;
  };
  const Case cases[] = {
      {38, false, false}, {39, false, true}, {1021, false, true}, {1022, false, false},
      {36, true, false},  {37, true, true},  {1019, true, true},  {1020, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.filler << (c.quote ? " with quote" : ""));
    auto engine = newEngine();
    Tokens doc;
    doc.fill(c.filler).add(kStop);
    if (c.quote) doc.add(kCloseQuote);
    doc.add(kStop);  // a second full stop for the style; 2 bytes, never a record
    runPass(*engine, doc);
    int32_t length = c.filler + 2 + (c.quote ? 2 : 0);
    Spans expected;
    if (c.recorded) expected.emplace_back(0, length);
    EXPECT_EQ(expected, recordSpans(*engine));
  }
}

// "”" and "言" right after a delimiter belong to the sentence; the next one
// starts after them. A word token beginning with 言 is still weighed, into
// the record that is open when it is met.
TEST(SentenceSplitting, EndExtensionsJoinTheSentenceAndTheNextStartsAfterThem) {
  auto engine = newEngine();
  Tokens doc;
  doc.fill(39).add(kStop).add(kCloseQuote);  // [0, 43)
  doc.fill(39).add(kStop).add(kSpeech);      // [43, 86): 言 taken in
  doc.fill(37).add(kStop);                   // [86, 127)
  runPass(*engine, doc);
  EXPECT_EQ((Spans{{0, 43}, {43, 86}, {86, 127}}), recordSpans(*engine));
  int32_t speech = engine->wordTable.findWord(kSpeech.c_str());
  ASSERT_GE(speech, 0);
  EXPECT_EQ(0, engine->sentences[1].tokenCount);
  EXPECT_EQ(1, engine->sentences[2].tokenCount);
  EXPECT_EQ(std::vector<int32_t>{speech}, listedSlots(engine->sentences[2]));
}

// In the "。" style every other delimiter cuts off a fragment that is then
// dropped, while "." (a decimal point, an abbreviation) leaves the fragment
// whole.
TEST(SentenceSplitting, InIdeographicStyleOnlyTheAsciiDotDoesNotCut) {
  struct Case {
    const char* delimiter;
    bool cuts;
  };
  const Case cases[] = {
      {"\x09", true},     {"\x0D", true},    {"\x0A", true},   {"!", true},        {"?", true},
      {kIdeoSpace, true}, {kWideBang, true}, {kWideDot, true}, {kWideQuery, true}, {".", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delimiter);
    auto engine = newEngine();
    Tokens doc;
    doc.fill(45).add(c.delimiter).fill(43).add(kStop).fill(39).add(kStop);
    runPass(*engine, doc);
    int32_t cut = 45 + static_cast<int32_t>(std::string(c.delimiter).size());
    int32_t firstEnd = cut + 45;
    Spans expected;
    expected.emplace_back(c.cuts ? cut : 0, firstEnd);
    expected.emplace_back(firstEnd, firstEnd + 41);
    EXPECT_EQ(expected, recordSpans(*engine));
  }
}

// In the "." style every "." is a full stop, a decimal point made a token of
// its own included.
TEST(SentenceSplitting, InAsciiDotStyleADecimalPointEndsTheSentence) {
  auto engine = newEngine();
  Tokens doc;
  doc.fill(39).add("3").add(".").add("5").fill(39).add(".");
  runPass(*engine, doc);
  EXPECT_EQ((Spans{{0, 41}, {41, 82}}), recordSpans(*engine));
}

// A full stop inside a token of 3 or more bytes is part of a word and ends
// nothing; a 2-byte token that is no delimiter (the full-width comma) neither
// cuts nor records.
TEST(SentenceSplitting, OnlyWholeDelimiterTokensCut) {
  auto engine = newEngine();
  Tokens doc;
  doc.fill(20).add(kWideComma).add(std::string(kStop) + kFiller).fill(20).add(kStop);
  runPass(*engine, doc);
  EXPECT_EQ((Spans{{0, 48}}), recordSpans(*engine));
  EXPECT_EQ(1, engine->sentences[0].tokenCount);  // the 4-byte token was weighed
}

// Words met while a record is open belong to it: those of a dropped
// fragment go to the next record made (which covers only its own bytes),
// and those after the last record stay with the open record, never made.
TEST(SentenceSplitting, WordsOfDroppedFragmentsCountTowardTheNextRecord) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(kWordA).fill(44).add(kWideQuery);         // [0, 50) dropped
  doc.add(kWordB).add(kWordB).fill(31).add(kStop);  // [50, 91)
  doc.add(kWordA).fill(10).add(kStop);              // 16 bytes: too short
  runPass(*engine, doc);
  EXPECT_EQ((Spans{{50, 91}}), recordSpans(*engine));
  int32_t a = engine->wordTable.findWord(kWordA);
  int32_t b = engine->wordTable.findWord(kWordB);
  EXPECT_EQ(3, engine->sentences[0].tokenCount);
  EXPECT_EQ((std::vector<int32_t>{b, a}), listedSlots(engine->sentences[0]));
  EXPECT_EQ(1, engine->sentences[1].tokenCount);
  EXPECT_EQ(std::vector<int32_t>{a}, listedSlots(engine->sentences[1]));
}

// Negative entries, empty spans and tokens of 64 bytes or more are skipped
// without ending the pass; the first zero entry ends it.
TEST(SentenceSplitting, SkippedSpansDoNotEndThePassButAZeroEntryDoes) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(testing::repeatHanzi(kFiller, 32)).add(kStop);  // [0, 66): a 64-byte token
  doc.fill(40).add(kStop);                                // [66, 108)
  doc.fill(40).add(kStop);                                // behind the zero entry
  TokenText text = joinTokens(doc.list);
  std::vector<int32_t> ends = text.ends;
  ends[5] = -7;        // skips token 5, and token 6, which starts at -7
  ends[10] = ends[9];  // token 10 is empty
  ends[23] = 0;        // right after the second full stop
  runPass(*engine, text.text, ends);
  EXPECT_EQ((Spans{{0, 66}, {66, 108}}), recordSpans(*engine));
}

// At the 5012th record the pass ends: later tokens are neither attached nor
// offered to the top-ten lists. A later request without a reset finds the
// array full and makes no record and attaches no word.
TEST(SentenceSplitting, RecordLimitEndsThePassAndLaterRequestsAddNothing) {
  auto engine = newEngine();
  const std::string longToken = testing::repeatHanzi(kFiller, 32);  // 64 bytes, ignored
  Tokens doc;
  for (int i = 0; i < kMaxSentences - 1; i++) doc.add(longToken).add(kStop);
  doc.add(kWordA).add(longToken).add(kStop);  // the 5012th record
  doc.add(kWordB).add(longToken).add(kStop);  // would be the 5013th
  runPass(*engine, doc);

  ASSERT_EQ(kMaxSentences, engine->sentences.count());
  const SentenceRecord& last = engine->sentences[kMaxSentences - 1];
  EXPECT_EQ((kMaxSentences - 1) * 66, last.start);
  EXPECT_EQ(kMaxSentences * 66 + 4, last.end);
  int32_t a = engine->wordTable.findWord(kWordA);
  EXPECT_EQ(std::vector<int32_t>{a}, listedSlots(last));
  EXPECT_EQ(a, engine->topWords.byCount().positions[0].slot);
  EXPECT_EQ(0.0, engine->topWords.byCount().positions[1].value);  // 经济 was never offered

  Tokens again;
  again.add(kWordB).add(longToken).add(kStop).add(longToken).add(kStop);
  runPass(*engine, again);
  engine->splitting.weighWord(kWordB);
  EXPECT_EQ(kMaxSentences, engine->sentences.count());
  EXPECT_EQ(a, engine->topWords.byCount().positions[0].slot);
  EXPECT_EQ(0.0, engine->topWords.byCount().positions[1].value);
}

TEST(SentenceSplitting, NoStyleMeansNoRecordsAndNoWordsWeighed) {
  auto engine = newEngine();
  Tokens doc;
  doc.add(kWordA).fill(45).add(kWideBang).add(kWordA).fill(45).add(kWideBang).fill(41).add(kStop);
  runPass(*engine, doc);
  EXPECT_EQ(0, engine->sentences.count());
  EXPECT_EQ(0, engine->sentences[0].tokenCount);
  EXPECT_EQ(nullptr, engine->sentences[0].words);
  EXPECT_EQ(0.0, engine->topWords.byCount().positions[0].value);
}

}  // namespace
}  // namespace velmora
