// The report of a summary request, read from the engine: the path, this
// request's records, the picks and which of them the summary holds, the
// line breaks' positions and the memory outcome.
#include "engine/request_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "summary/conclusion.h"
#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::newEngine;
using testing::TokenText;
using namespace testing::gbk;

// Tokens of a `bytes`-byte wordless sentence ending in "。".
std::vector<std::string> sentence(int bytes) {
  std::vector<std::string> tokens;
  for (int used = 2; used + 2 <= bytes; used += 2) tokens.push_back(kFiller);
  if (bytes % 2 != 0) tokens.push_back("a");
  tokens.push_back(kStop);
  return tokens;
}

struct Request {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  FakeSegmenter segmenter;
  std::string text;

  Request() { segmenter.install(*engine); }
  void setSentences(const std::vector<int>& lengths) {
    std::vector<std::string> tokens;
    for (int length : lengths) {
      std::vector<std::string> s = sentence(length);
      tokens.insert(tokens.end(), s.begin(), s.end());
    }
    TokenText doc = joinTokens(tokens);
    text = doc.text;
    segmenter.ends = doc.ends;
  }
  int32_t run(int32_t capacity, int32_t size, bool detailed = true) {
    std::string output(static_cast<size_t>(capacity), '#');
    return engine->summarize(&text[0], &output[0], capacity, size, 0, detailed);
  }
  const RequestReport& report() const { return engine->report; }
};

TEST(LineBreaks, OffsetsInTheTextBeforeRemoval) {
  // "ab\r\ncd\ne\r" shortened to "abcde": breaks before c (two) and e (one),
  // and one after the last byte.
  int32_t at[] = {2, 2, 4, 5};
  LineBreaks breaks{at, 4, true};
  struct Case {
    int32_t offset;
    int32_t start;  // originalOffset
    int32_t end;    // originalEnd
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 4, 2}, {3, 5, 5}, {4, 7, 6}, {5, 9, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(c.start, breaks.originalOffset(c.offset));
    EXPECT_EQ(c.end, breaks.originalEnd(c.offset));
  }
  LineBreaks none{nullptr, 0, false};
  EXPECT_EQ(7, none.originalOffset(7));
  EXPECT_EQ(7, none.originalEnd(7));
}

TEST(RequestReport, RemovalRecordsWhereEveryLineBreakStood) {
  char text[] = "\r\nab\r\ncd\n";
  int32_t at[5] = {};
  EXPECT_EQ(5, removeLineBreaks(text, 9, at));
  EXPECT_STREQ("abcd", text);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 2, 4}), std::vector<int32_t>(at, at + 5));
}

// Picks the summary holds are marked copied: one past the capacity, or
// too long to copy, is picked but not copied.
TEST(RequestReport, PicksInDocumentOrderAndWhichOfThemTheSummaryHolds) {
  struct Case {
    std::vector<int> lengths;
    int32_t capacity;
    int32_t size;
    std::vector<bool> copied;
  };
  const Case cases[] = {
      {{41, 50, 60}, 1000, 2, {true, true}},
      {{41, 50, 60}, 92, 3, {true, true, false}},  // 41 + 50 fill 91 bytes and the NUL
      {{41, 50}, 41, 2, {false, false}},           // the first does not fit: assembly stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Request r;
    r.setSentences(c.lengths);
    r.run(c.capacity, c.size);
    const RequestReport& report = r.report();
    EXPECT_EQ(kSentencePath, report.path);
    EXPECT_FALSE(report.outOfMemory);
    EXPECT_EQ(0, report.firstRecord);
    EXPECT_EQ(static_cast<int32_t>(c.lengths.size()), report.recordEnd);
    ASSERT_EQ(static_cast<int32_t>(c.copied.size()), report.pickCount);
    int32_t start = 0;
    for (int32_t p = 0; p < report.pickCount; p++) {
      EXPECT_EQ(p, report.picks[p].ordinal);
      EXPECT_EQ(start, report.picks[p].start);
      start += c.lengths[static_cast<size_t>(p)];
      EXPECT_EQ(start, report.picks[p].end);
      EXPECT_EQ(c.copied[static_cast<size_t>(p)], report.picks[p].copied) << p;
    }
  }
}

// Without a Begin the records of the earlier request stay before this
// request's, which the report tells apart.
TEST(RequestReport, RecordsOfThisRequestFollowThoseOfAnEarlierOne) {
  Request r;
  r.setSentences({41, 41});
  r.run(1000, 1);
  r.setSentences({41, 41, 41});
  r.run(1000, 1);
  EXPECT_EQ(2, r.report().firstRecord);
  EXPECT_EQ(5, r.report().recordEnd);
}

// Also when the summary is written over the text: the text's length is
// taken before the extract overwrites it.
TEST(RequestReport, ConclusionPathGivesWhereTheExtractStarts) {
  const std::string text =
      "Intro" + std::string(kStop) + "\xBD\xE1\xCA\xF8\xD3\xEF" + "Tail";  // 结束语
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace);
    Request r;
    r.text = text;
    std::string output(100, '#');
    char* out = inPlace ? &r.text[0] : &output[0];
    int32_t capacity = inPlace ? static_cast<int32_t>(r.text.size()) + 1 : 100;
    EXPECT_EQ(4, r.engine->summarize(&r.text[0], out, capacity, 3, 0, true));
    EXPECT_EQ(kConclusionPath, r.report().path);
    EXPECT_EQ(static_cast<int32_t>(text.size()), r.report().textLength);
    EXPECT_EQ(r.report().textLength - 4, r.report().extractStart);
    EXPECT_EQ(0, r.report().pickCount);
  }
}

// A working array that cannot be had is memory running out; a refused
// request is not. The line breaks' array is taken only when detailed.
TEST(RequestReport, OutOfMemoryIsToldApartFromARefusalAndAnEmptySummary) {
  Request r;
  r.setSentences({41, 41});
  r.text.insert(3, "\r\n");
  const std::string document = r.text;
  EXPECT_EQ(-1, r.engine->summarize(nullptr, &r.text[0], 10, 1, 0, true));
  EXPECT_FALSE(r.report().outOfMemory);
  EXPECT_EQ(kNoPath, r.report().path);

  for (bool detailed : {false, true}) {
    SCOPED_TRACE(detailed);
    r.text = document;
    r.engine->reset();
    heapSetLimits(r.engine->heap, kHeapNoLimit, 0);
    EXPECT_EQ(0, r.run(1000, 1, detailed));
    heapSetLimits(r.engine->heap, kHeapNoLimit, kHeapNoLimit);
    EXPECT_TRUE(r.report().outOfMemory);
    EXPECT_EQ(kNoPath, r.report().path);
    EXPECT_EQ(std::string::npos,
              r.text.c_str() == nullptr ? 0 : std::string(r.text.c_str()).find('\r'));
  }

  r.text = document;
  r.engine->reset();
  EXPECT_EQ(41, r.run(1000, 1, true));
  EXPECT_FALSE(r.report().outOfMemory);
  EXPECT_TRUE(r.report().breaks.kept);
  EXPECT_EQ(2, r.report().breaks.count);
  EXPECT_EQ(3, r.report().breaks.originalOffset(3) - 2);
}

// What a request hook was shown.
struct RecordingHook : RequestHook {
  int32_t calls = 0;
  std::string text;
  std::vector<int32_t> ends;  // the cut's token ends; empty when not given
  bool cut = false;
  void documentReady(const char* shown, int32_t length, const int32_t* boundaries,
                     int32_t entryCount) override {
    calls++;
    text.assign(shown, static_cast<size_t>(length));
    cut = boundaries != nullptr;
    ends.clear();
    for (int32_t i = 0; cut && i < entryCount && boundaries[i] > 0; i++)
      ends.push_back(boundaries[i]);
  }
};

// The hook sees the text after line-break removal, with the request's own
// cut on the sentence path and none on the conclusion path; an output over
// the text has been overwritten by then, so it is not shown.
TEST(RequestReport, HookSeesTheShortenedTextAndTheRequestsOwnCut) {
  Request r;
  r.setSentences({41, 41});
  const std::string plain = r.text;
  const std::vector<int32_t> cut = r.segmenter.ends;
  r.text.insert(3, "\r\n");
  RecordingHook hook;
  std::string output(1000, '#');
  EXPECT_EQ(41, r.engine->summarize(&r.text[0], &output[0], 1000, 1, 0, false, &hook));
  EXPECT_EQ(1, hook.calls);
  EXPECT_EQ(plain, hook.text);
  EXPECT_TRUE(hook.cut);
  EXPECT_EQ(cut, std::vector<int32_t>(hook.ends.begin(), hook.ends.begin() + cut.size()));

  const std::string conclusion =
      "Intro" + std::string(kStop) + "\xBD\xE1\xCA\xF8\xD3\xEF" + "Tail";  // 结束语
  struct Case {
    bool inPlace;
    int32_t calls;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.inPlace);
    RecordingHook seen;
    r.engine->reset();
    r.text = conclusion;
    output.assign(100, '#');
    char* out = c.inPlace ? &r.text[0] : &output[0];
    int32_t capacity = c.inPlace ? static_cast<int32_t>(r.text.size()) + 1 : 100;
    EXPECT_EQ(4, r.engine->summarize(&r.text[0], out, capacity, 3, 0, false, &seen));
    EXPECT_EQ(c.calls, seen.calls);
    if (c.calls == 1) {
      EXPECT_EQ(conclusion, seen.text);
      EXPECT_FALSE(seen.cut);
    }
  }
}

// A request for the cut alone shows the hook what a summary request shows
// it on either path: the shortened text and the same tokens. It counts,
// splits and picks nothing, and its report keeps only the lengths.
TEST(RequestReport, CutOnlyShowsTheHookTheSummarysCut) {
  Request r;
  r.setSentences({41, 41, 60});
  const std::string sentences = r.text;
  const std::vector<int32_t> sentenceCut = r.segmenter.ends;
  const std::string conclusion =
      "Intro" + std::string(kStop) + "\xBD\xE1\xCA\xF8\xD3\xEF" + "Tail";  // 结束语
  struct Case {
    const char* label;
    std::string text;  // before its line breaks go
    std::vector<int32_t> cut;
    SummaryPath summaryPath;
  };
  const Case cases[] = {
      {"sentences", sentences, sentenceCut, kSentencePath},
      {"sentences with line breaks",
       "\r\n" + sentences.substr(0, 7) + "\r" + sentences.substr(7) + "\n", sentenceCut,
       kSentencePath},
      {"conclusion", conclusion, {5, 7, 13, 17}, kConclusionPath},
      {"conclusion with line breaks",
       conclusion.substr(0, 7) + "\r\n" + conclusion.substr(7),
       {5, 7, 13, 17},
       kConclusionPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    r.segmenter.ends = c.cut;
    RecordingHook whole;
    r.engine->reset();
    r.text = c.text;
    std::string output(1000, '#');
    r.engine->summarize(&r.text[0], &output[0], 1000, 1, 0, true, &whole);
    ASSERT_EQ(c.summaryPath, r.report().path);
    // The conclusion path shows no cut: the one the hook makes itself is
    // the segmenter's, as the cut-only request's is.
    if (!whole.cut) whole.ends = c.cut;

    RecordingHook alone;
    r.engine->reset();
    r.text = c.text;
    const int callsBefore = r.segmenter.calls;
    EXPECT_TRUE(r.engine->cutOnly(&r.text[0], &alone));
    EXPECT_EQ(callsBefore + 1, r.segmenter.calls);
    EXPECT_EQ(static_cast<int32_t>(c.text.size()) + 1, r.segmenter.lastEntryCount);
    EXPECT_EQ(1, alone.calls);
    EXPECT_EQ(whole.text, alone.text);
    EXPECT_TRUE(alone.cut);
    EXPECT_EQ(whole.ends, alone.ends);
    EXPECT_EQ(whole.text, r.text.c_str());

    const RequestReport& report = r.report();
    EXPECT_EQ(kNoPath, report.path);
    EXPECT_FALSE(report.outOfMemory);
    EXPECT_EQ(static_cast<int32_t>(whole.text.size()), report.textLength);
    EXPECT_EQ(static_cast<int32_t>(c.text.size() - whole.text.size()), report.breaks.count);
    EXPECT_EQ(0, report.pickCount);
    EXPECT_EQ(0, report.recordEnd);
    EXPECT_EQ(0, r.engine->sentences.count());
    EXPECT_EQ(0, r.engine->wordTable.usedSlotTotal());
  }
}

// Without a hook nothing is cut; a null text is refused; arrays that cannot
// be had are memory running out, and the text has lost its line breaks.
TEST(RequestReport, CutOnlyWithoutAHookOrMemory) {
  Request r;
  r.setSentences({41, 41});
  const std::string document = "\r\n" + r.text;
  r.text = document;
  const int callsBefore = r.segmenter.calls;
  EXPECT_TRUE(r.engine->cutOnly(&r.text[0], nullptr));
  EXPECT_EQ(callsBefore, r.segmenter.calls);
  EXPECT_EQ(static_cast<int32_t>(document.size()) - 2, r.report().textLength);
  EXPECT_EQ(2, r.report().breaks.count);

  RecordingHook hook;
  EXPECT_FALSE(r.engine->cutOnly(nullptr, &hook));
  EXPECT_FALSE(r.report().outOfMemory);
  EXPECT_EQ(0, r.report().textLength);

  r.text = document;
  r.engine->reset();
  heapSetLimits(r.engine->heap, kHeapNoLimit, 0);
  EXPECT_FALSE(r.engine->cutOnly(&r.text[0], &hook));
  heapSetLimits(r.engine->heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_TRUE(r.report().outOfMemory);
  EXPECT_EQ(0, hook.calls);
  EXPECT_EQ(document.substr(2), r.text.c_str());
}

}  // namespace
}  // namespace velmora
