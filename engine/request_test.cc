// The summary request: argument checks, the conclusion shortcut, the number
// of sentences wanted, assembly within the capacity, failures, and why an
// empty summary is empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::newEngine;
using testing::TokenText;
using namespace testing::gbk;

const char kEndHeading[] = "\xBD\xE1\xCA\xF8\xD3\xEF";  // 结束语, a conclusion heading

// Tokens of a `bytes`-byte sentence: `words` first, then 2-byte filler,
// then "。". Wordless sentences all score 0, so the picks fall back to
// document order.
std::vector<std::string> sentence(int bytes, const std::vector<std::string>& words = {}) {
  std::vector<std::string> tokens = words;
  int used = 2;
  for (const std::string& w : words) used += static_cast<int>(w.size());
  for (; used + 2 <= bytes; used += 2) tokens.push_back(kFiller);
  if (used < bytes) tokens.push_back("a");
  tokens.push_back(kStop);
  return tokens;
}

std::vector<std::string> sentences(const std::vector<int>& lengths) {
  std::vector<std::string> tokens;
  for (int length : lengths) {
    std::vector<std::string> s = sentence(length);
    tokens.insert(tokens.end(), s.begin(), s.end());
  }
  return tokens;
}

// One engine with a fake segmenter, and an output buffer pre-filled with
// '#' that is 8 bytes longer than the capacity.
struct Request {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  FakeSegmenter segmenter;
  std::string text;  // the caller's document buffer, changed in place
  std::string buffer;
  int32_t result = 0;

  Request() { segmenter.install(*engine); }

  void setTokens(const std::vector<std::string>& tokens) {
    TokenText doc = joinTokens(tokens);
    text = doc.text;
    segmenter.ends = doc.ends;
  }
  int32_t run(int32_t capacity, int32_t summarySize, unsigned char asPercent = 0) {
    buffer.assign(static_cast<size_t>(capacity) + 8, '#');
    result = engine->summarize(&text[0], &buffer[0], capacity, summarySize, asPercent);
    text = text.c_str();  // what the request left of the caller's text
    return result;
  }
  std::string output() const { return std::string(buffer.c_str()); }
  bool outputUntouched() const { return buffer.find_first_not_of('#') == std::string::npos; }
  std::string span(int32_t start, int32_t end) const {
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  }
};

TEST(SummaryRequest, NullTextOrOutputOrNoCapacityIsRefusedUntouched) {
  Request r;
  r.setTokens(sentences({41, 41}));
  r.text.insert(3, "\r\n");
  const std::string original = r.text;
  std::string buffer(16, '#');
  EXPECT_EQ(-1, r.engine->summarize(nullptr, &buffer[0], 16, 5, 0));
  EXPECT_EQ(-1, r.engine->summarize(&r.text[0], nullptr, 16, 5, 0));
  EXPECT_EQ(-1, r.engine->summarize(&r.text[0], &buffer[0], 0, 5, 0));
  EXPECT_EQ(-1, r.engine->summarize(&r.text[0], &buffer[0], -1, 5, 0));
  EXPECT_EQ(original, r.text);
  EXPECT_EQ(std::string(16, '#'), buffer);
  EXPECT_EQ(0, r.segmenter.calls);
}

// A conclusion of 300 bytes is the whole answer: nothing is segmented,
// counted or recorded. Line breaks are gone from the caller's text first.
TEST(SummaryRequest, ConclusionShortcutAnswersAloneAfterLineBreakRemoval) {
  Request r;
  int32_t slot = -1;
  r.engine->wordTable.addWord(kWordA, 5, &slot);
  std::string conclusion = std::string(kWordA) + std::string(296, 'c');
  r.text = std::string("Intro\r\nbody") + kStop + "body" + kStop + kEndHeading + "\r\n" +
           conclusion.substr(0, 100) + "\n" + conclusion.substr(100);
  EXPECT_EQ(300, r.run(301, 5));
  EXPECT_EQ(conclusion, r.output());
  EXPECT_EQ(std::string::npos, r.text.find_first_of("\r\n"));
  EXPECT_EQ(0, r.segmenter.calls);
  EXPECT_EQ(5, r.engine->wordTable.entry(slot).count);
  EXPECT_EQ(0, r.engine->wordTable.occurrenceSerial());
  EXPECT_EQ(0, r.engine->sentences.count());
  EXPECT_EQ(0.0, r.engine->topWords.byCount().positions[0].value);
}

// An extract that does not fit with its NUL, or an empty one, is no answer:
// the ordinary summary is built and honours the capacity.
TEST(SummaryRequest, ConclusionThatDoesNotFitOrIsEmptyGivesTheOrdinarySummary) {
  struct Case {
    int tailBytes;
    int32_t capacity;
    int32_t expected;
    bool extract;
  };
  const Case cases[] = {
      {50, 60, 50, true},
      {50, 51, 50, true},
      {50, 50, 41, false},  // first sentence only: the second would reach the capacity
      {0, 100, 82, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tailBytes << " in " << c.capacity);
    Request r;
    std::vector<std::string> tokens = sentences({41, 41});
    tokens.push_back(kEndHeading);
    if (c.tailBytes > 0) tokens.push_back(std::string(static_cast<size_t>(c.tailBytes), 't'));
    r.setTokens(tokens);
    EXPECT_EQ(c.expected, r.run(c.capacity, 2));
    if (c.extract) {
      EXPECT_EQ(std::string(static_cast<size_t>(c.tailBytes), 't'), r.output());
      EXPECT_EQ(0, r.segmenter.calls);
    } else {
      EXPECT_EQ(r.text.substr(0, static_cast<size_t>(c.expected)), r.output());
      EXPECT_EQ(1, r.segmenter.calls);
    }
  }
}

// The number wanted is plain or a percentage of the sentence count in 32-bit
// arithmetic (the product wraps), and never more than 20. 57 sentences of
// 41 bytes without words: the picks are the first n, copied back to back.
TEST(SummaryRequest, NumberOfSentencesPlainOrAsAWrappingPercentage) {
  struct Case {
    int32_t size;
    unsigned char asPercent;
    int32_t picks;
  };
  const Case cases[] = {
      {10, 1, 5},        {1, 1, 0},  {100, 1, 20},       {25, 0, 20},
      {3, 0, 3},         {-2, 0, 0}, {1582356381, 1, 5},  // 57 x size wraps to 501
      {602802417, 1, 0},                                  // 57 x size wraps to -599
  };
  std::vector<int> lengths(57, 41);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << (c.asPercent ? "%" : ""));
    Request r;
    r.setTokens(sentences(lengths));
    EXPECT_EQ(41 * c.picks, r.run(4096, c.size, c.asPercent));
    EXPECT_EQ(r.text.substr(0, static_cast<size_t>(41 * c.picks)), r.output());
  }
}

// Sentences are appended while the total stays below the capacity; the
// first one that does not fit ends the assembly, even when a later, shorter
// one would fit. Nothing is written past the capacity.
TEST(SummaryRequest, AssemblyStopsAtTheFirstSentenceThatDoesNotFit) {
  struct Case {
    std::vector<int> lengths;
    int32_t capacity;
    int32_t expected;
  };
  const Case cases[] = {
      {{50, 60}, 111, 110},  // 110 bytes and the NUL fill the buffer exactly
      {{50, 60}, 110, 50},      {{50, 60}, 50, 0},
      {{120, 41}, 100, 0},  // the 41-byte sentence is not tried
      {{41, 120, 41}, 150, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << ::testing::PrintToString(c.lengths) << " in " << c.capacity);
    Request r;
    r.setTokens(sentences(c.lengths));
    EXPECT_EQ(c.expected, r.run(c.capacity, static_cast<int32_t>(c.lengths.size())));
    EXPECT_EQ(r.text.substr(0, static_cast<size_t>(c.expected)), r.output());
    EXPECT_EQ(std::string(8, '#'), r.buffer.substr(static_cast<size_t>(c.capacity)));
  }
}

// A sentence of 1024 bytes or more is never copied, and the assembly goes
// on with the next one. Splitting makes none, so the records are laid down
// by hand, as an earlier request without a reset would leave them.
TEST(SummaryRequest, SentencesOf1024BytesOrMoreAreSkipped) {
  struct Case {
    int32_t firstLength;
    int32_t expected;
  };
  const Case cases[] = {{1024, 50}, {1023, 1073}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLength);
    Request r;
    r.engine->sentences.close(0, c.firstLength);
    r.engine->sentences.close(c.firstLength, c.firstLength + 50);
    r.text.clear();
    for (int i = 0; i < 1200; i++) r.text += static_cast<char>('a' + i % 26);  // no full stop
    r.segmenter.ends = {1200};
    EXPECT_EQ(c.expected, r.run(2000, 2));
    std::string expected = r.text.substr(static_cast<size_t>(c.expected == 50 ? 1024 : 0),
                                         static_cast<size_t>(c.expected));
    EXPECT_EQ(expected, r.output());
  }
}

// With fewer sentences than wanted, all scoring above 0, every one is
// picked, in document order; the dropped fragment between them is not.
TEST(SummaryRequest, AllScoredSentencesInDocumentOrderWithoutSeparators) {
  Request r;
  std::vector<std::string> tokens = sentence(45, {kWordA, kWordB});
  std::vector<std::string> dropped = {kWordC, "dropped part", kWideQuery};
  std::vector<std::string> s1 = sentence(43, {kWordB, kWordC});
  std::vector<std::string> s2 = sentence(41, {kWordA});
  tokens.insert(tokens.end(), dropped.begin(), dropped.end());
  tokens.insert(tokens.end(), s1.begin(), s1.end());
  tokens.insert(tokens.end(), s2.begin(), s2.end());
  r.setTokens(tokens);
  const std::string original = r.text;
  EXPECT_EQ(45 + 43 + 41, r.run(1000, 10));
  EXPECT_EQ(original.substr(0, 45) + original.substr(45 + 18), r.output());
  for (int32_t i = 0; i < 3; i++) EXPECT_GT(r.engine->sentences[i].score, 0.0) << i;
}

// Segmentation gets the length measured before line-break removal, plus 1;
// the passes then work on the shortened text.
TEST(SummaryRequest, LineBreaksAreRemovedBeforeSegmenting) {
  Request r;
  r.setTokens(sentences({41, 41}));  // token ends of the text without breaks
  const std::string clean = r.text;
  r.text.insert(10, "\r\n");
  r.text += "\n";
  EXPECT_EQ(82, r.run(100, 2));
  EXPECT_EQ(clean, r.text);
  EXPECT_EQ(clean, r.output());
  EXPECT_EQ(static_cast<int32_t>(clean.size()) + 3 + 1, r.segmenter.lastEntryCount);
}

TEST(SummaryRequest, NoSegmentationOrNoFullStopStyleGivesAnEmptySummary) {
  Request failing;
  failing.setTokens(sentences({41, 41}));
  failing.segmenter.fail = true;
  EXPECT_EQ(0, failing.run(100, 2));
  EXPECT_EQ("", failing.output());
  EXPECT_EQ(0, failing.engine->wordTable.occurrenceSerial());

  Request noStyle;
  noStyle.setTokens(sentences({41}));  // a single 。: no style
  EXPECT_EQ(0, noStyle.run(100, 2));
  EXPECT_EQ("", noStyle.output());
  EXPECT_EQ(0, noStyle.engine->sentences.count());
}

// Without room for the working arrays the request gives 0, counts nothing
// and leaves the output as the shortcut left it; an array obtained is given
// back.
TEST(SummaryRequest, WorkingArraysThatCannotBeHadGiveZero) {
  struct Case {
    size_t allocations;  // allowed before the failure
    bool emptyExtract;   // a heading at the very end: the output holds ""
  };
  const Case cases[] = {{0, false}, {1, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.allocations << (c.emptyExtract ? " empty" : ""));
    Request r;
    std::vector<std::string> tokens = sentences({41, 41});
    if (c.emptyExtract) tokens.push_back(kEndHeading);
    r.setTokens(tokens);
    size_t inUse = heapBytesInUse(r.engine->heap);
    heapSetLimits(r.engine->heap, kHeapNoLimit, c.allocations);
    EXPECT_EQ(0, r.run(100, 2));
    heapSetLimits(r.engine->heap, kHeapNoLimit, kHeapNoLimit);
    EXPECT_EQ(inUse, heapBytesInUse(r.engine->heap));
    EXPECT_EQ(0, r.segmenter.calls);
    if (c.emptyExtract) {
      EXPECT_EQ('\0', r.buffer[0]);
      EXPECT_EQ('#', r.buffer[1]);
    } else {
      EXPECT_TRUE(r.outputUntouched());
    }
  }
}

// A second request without a reset: the first one's records remain
// candidates, all of them picked already; those whose offsets lie outside
// the new text are skipped at assembly, and no pick is the open record.
TEST(SummaryRequest, RecordsOfAnEarlierRequestWithoutResetStayInBounds) {
  Request r;
  // A 200-byte fragment that is dropped, then three sentences at 200 .. 335.
  std::vector<std::string> first = {std::string(198, 'x'), kWideQuery};
  for (int i = 0; i < 3; i++) {
    std::vector<std::string> s = sentence(45, {kWordA});
    first.insert(first.end(), s.begin(), s.end());
  }
  r.setTokens(first);
  EXPECT_EQ(135, r.run(1000, 3));

  std::vector<std::string> second = sentence(41, {kWordB});
  std::vector<std::string> s = sentence(41, {kWordC});
  second.insert(second.end(), s.begin(), s.end());
  r.setTokens(second);
  const std::string text = r.text;
  EXPECT_EQ(82, r.run(1000, 5));
  EXPECT_EQ(text, r.output());

  ASSERT_EQ(5, r.engine->sentences.count());
  std::vector<int32_t> ordinals;
  for (int32_t p = 0; p < 5; p++) ordinals.push_back(r.engine->selection.pick(p).ordinal);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), ordinals);
}

// A host may summarize in place: output equal to the text, or a buffer that
// overlaps it from either side. The result and the summary are those of
// separate buffers, for sentences that follow each other and for a
// conclusion extract.
TEST(SummaryRequest, OutputOverlappingTheTextGivesWhatSeparateBuffersGive) {
  std::vector<std::string> ordinary = sentence(45, {kWordA, kWordB});
  for (const std::vector<std::string>& more :
       {sentence(43, {kWordB, kWordC}), sentence(47, {kWordA}), sentence(41)}) {
    ordinary.insert(ordinary.end(), more.begin(), more.end());
  }
  std::vector<std::string> conclusion = sentences({41, 41});
  conclusion.push_back(kEndHeading);
  conclusion.push_back("closing words");
  struct Layout {
    int textOffset;    // where the text starts in the shared buffer
    int outputOffset;  // where the output starts
  };
  for (const std::vector<std::string>& tokens : {ordinary, conclusion}) {
    Request separate;
    separate.setTokens(tokens);
    separate.text.insert(20, "\r\n");
    const std::string document = separate.text;
    ASSERT_GT(separate.run(1000, 3), 0);
    for (Layout layout : {Layout{0, 0}, Layout{0, 7}, Layout{9, 0}, Layout{0, 60}}) {
      SCOPED_TRACE(::testing::Message()
                   << "text at " << layout.textOffset << ", output at " << layout.outputOffset);
      Request shared;
      shared.setTokens(tokens);
      std::string buffer(static_cast<size_t>(layout.textOffset), '#');
      buffer += document;
      buffer += '\0';
      buffer += std::string(1000, '#');
      char* output = &buffer[static_cast<size_t>(layout.outputOffset)];
      int32_t result = shared.engine->summarize(&buffer[static_cast<size_t>(layout.textOffset)],
                                                output, 1000, 3, 0);
      EXPECT_EQ(separate.result, result);
      EXPECT_EQ(separate.output(), std::string(output));
    }
  }
}

// Why a summary is empty, and the bytes of the whole summary (what no limit
// on the capacity gives), both decided during the request: for sentences
// and conclusions that fit, that do not fit, and that are not there, and
// for numbers of sentences that come to none.
TEST(SummaryRequest, EmptySummaryReasonAndWholeLength) {
  std::vector<std::string> withConclusion = sentences({41, 41});
  withConclusion.push_back(kEndHeading);
  withConclusion.push_back(std::string(50, 't'));
  std::vector<std::string> emptyConclusion = sentences({41});  // one 。: no style
  emptyConclusion.push_back(kEndHeading);
  // One 。 and one ．: each full stop once, so still no style.
  std::vector<std::string> twoStopsOnceEach = sentences({41});
  std::vector<std::string> wideDotSentence = sentence(41);
  wideDotSentence.back() = kWideDot;
  twoStopsOnceEach.insert(twoStopsOnceEach.end(), wideDotSentence.begin(), wideDotSentence.end());
  const int32_t kNoStyle = -1, kIdeographic = 0;
  struct Case {
    const char* name;
    std::vector<std::string> tokens;
    int32_t capacity;
    int32_t size;
    unsigned char asPercent;
    int32_t result;
    EmptyReason reason;
    int32_t wholeLength;
    int32_t fullStop;  // the style the sentence path cut at
  };
  const Case cases[] = {
      {"all fit", sentences({41, 41}), 100, 2, 0, 82, kNotEmpty, 82, kIdeographic},
      {"first sentence too long", sentences({41, 41}), 41, 2, 0, 0, kEmptyCapacity, 82,
       kIdeographic},
      {"second sentence too long", sentences({41, 50}), 50, 2, 0, 41, kNotEmpty, 91, kIdeographic},
      {"conclusion fits", withConclusion, 100, 2, 0, 50, kNotEmpty, 50, kNoStyle},
      {"conclusion too long, sentences fit", withConclusion, 50, 2, 0, 41, kNotEmpty, 50,
       kIdeographic},
      {"neither fits", withConclusion, 41, 2, 0, 0, kEmptyCapacity, 50, kIdeographic},
      {"percent rounds down", sentences({41, 41}), 100, 10, 1, 0, kEmptyPercent, 0, kIdeographic},
      {"percent wraps below zero", sentences({41, 41}), 100, 0x40000001, 1, 0, kEmptyPercent, 0,
       kIdeographic},
      {"percent of no sentence", sentences({41}), 100, 50, 1, 0, kEmptyFewFullStops, 0, kNoStyle},
      {"no sentence asked for", sentences({41, 41}), 100, 0, 0, 0, kEmptyZeroSize, 0, kIdeographic},
      {"fewer than none asked for", sentences({41, 41}), 100, -2, 0, 0, kEmptyZeroSize, 0,
       kIdeographic},
      {"no full-stop style", sentences({41}), 100, 2, 0, 0, kEmptyFewFullStops, 0, kNoStyle},
      {"two full stops, once each", twoStopsOnceEach, 100, 2, 0, 0, kEmptyFewFullStops, 0,
       kNoStyle},
      {"empty conclusion, no sentence", emptyConclusion, 100, 2, 0, 0, kEmptyFewFullStops, 0,
       kNoStyle},
      {"a style, every sentence too short", sentences({40, 20}), 100, 2, 0, 0, kEmptyNoSentence, 0,
       kIdeographic},
      {"a style, every sentence too long", sentences({1024, 1100}), 4000, 2, 0, 0, kEmptyNoSentence,
       0, kIdeographic},
      {"a style, no sentence, none asked for", sentences({20, 20}), 100, 0, 0, 0, kEmptyNoSentence,
       0, kIdeographic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r;
    r.setTokens(c.tokens);
    EXPECT_EQ(c.result, r.run(c.capacity, c.size, c.asPercent));
    EXPECT_EQ(c.reason, r.engine->report.emptyReason);
    EXPECT_EQ(c.wholeLength, r.engine->report.wholeLength);
    EXPECT_EQ(c.fullStop, r.engine->report.fullStop);
  }
}

// The same for requests that make no summary at all, and for picks that
// cannot be copied.
TEST(SummaryRequest, EmptySummaryReasonWithoutASummary) {
  Request failing;
  failing.setTokens(sentences({41, 41}));
  failing.segmenter.fail = true;
  EXPECT_EQ(0, failing.run(100, 2));
  EXPECT_EQ(kEmptyNoSentence, failing.engine->report.emptyReason);

  Request refused;
  refused.setTokens(sentences({41, 41}));
  std::string buffer(8, '#');
  EXPECT_EQ(-1, refused.engine->summarize(&refused.text[0], &buffer[0], 0, 2, 0));
  EXPECT_EQ(kEmptyRefused, refused.engine->report.emptyReason);

  Request starved;
  starved.setTokens(sentences({41, 41}));
  heapSetLimits(starved.engine->heap, kHeapNoLimit, 0);
  EXPECT_EQ(0, starved.run(100, 2));
  heapSetLimits(starved.engine->heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_EQ(kEmptyOutOfMemory, starved.engine->report.emptyReason);
  EXPECT_EQ(0, starved.engine->report.wholeLength);

  Request cut;
  cut.setTokens(sentences({41, 41}));
  EXPECT_TRUE(cut.engine->cutOnly(&cut.text[0], nullptr));
  EXPECT_EQ(kEmptyCutOnly, cut.engine->report.emptyReason);
  EXPECT_EQ(0, cut.engine->report.wholeLength);

  // A 1024-byte record left as an earlier request without a reset would
  // leave it: picked, never copied, so there is nothing to copy. The text's
  // own full stops decide which of the two reasons it is.
  for (const bool twoStops : {false, true}) {
    SCOPED_TRACE(twoStops ? "full stop twice" : "no full stop");
    Request stale;
    stale.engine->sentences.close(0, 1024);
    stale.text.assign(1200, 'a');  // no record of its own either way
    stale.segmenter.ends = {1200};
    if (twoStops) {
      stale.text += std::string(kStop) + kStop;
      stale.segmenter.ends = {1200, 1202, 1204};
    }
    EXPECT_EQ(0, stale.run(2000, 1));
    EXPECT_EQ(twoStops ? kEmptyNoSentence : kEmptyFewFullStops, stale.engine->report.emptyReason);
    EXPECT_EQ(0, stale.engine->report.wholeLength);
  }
}

}  // namespace
}  // namespace velmora
