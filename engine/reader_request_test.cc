// The summary request in the reader mode, on documents of stated tokens:
// the reader's sentences and headings, picks in document order, capacity,
// and why an empty summary is empty; the exact mode stays the default.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::FakeSegmenter;
using testing::joinTokens;
using testing::newEngine;
using testing::TokenText;
using namespace testing::gbk;

// A heading, then three sentences of 12, 10 and 10 bytes, the last on a
// line of its own.
std::vector<std::string> newsTokens() {
  return {kWordB, "\n",                           // 经济 (heading)
          kWordA, kWordB,  kFiller, kStop,        // 国家经济的。
          kWordC, kFiller, kFiller, kWideBang,    // 发展的的！
          "\n",   kWordA,  kWordC,  kWideQuery};  // 国家发展？
}

struct ReaderRequest {
  std::unique_ptr<SummaryEngine> engine = newEngine();
  FakeSegmenter segmenter;
  std::string text;
  std::string buffer;

  explicit ReaderRequest(const std::vector<std::string>& tokens) {
    segmenter.install(*engine);
    engine->mode = kReaderMode;
    TokenText doc = joinTokens(tokens);
    text = doc.text;
    segmenter.ends = doc.ends;
  }
  int32_t run(int32_t capacity, int32_t summarySize, unsigned char asPercent = 0) {
    engine->reset();
    buffer.assign(static_cast<size_t>(capacity), '#');
    return engine->summarize(&text[0], &buffer[0], capacity, summarySize, asPercent, true);
  }
  std::string output() const { return std::string(buffer.c_str()); }
  std::string piece(int32_t start, int32_t end) const { return text.substr(start, end - start); }
};

TEST(ReaderRequest, PicksReaderSentencesNeverHeadingsInDocumentOrder) {
  ReaderRequest r(newsTokens());
  const std::string original = r.text;
  EXPECT_EQ(static_cast<int32_t>(original.size()) - 6, r.run(256, 5));
  const RequestReport& report = r.engine->report;
  EXPECT_EQ(kReaderPath, report.path);
  EXPECT_EQ(kNotEmpty, report.emptyReason);
  // The text keeps its line breaks: offsets are in it as passed.
  EXPECT_EQ(original, r.text);
  EXPECT_EQ(static_cast<int32_t>(original.size()), report.textLength);
  // Four records (the heading is one), three picks.
  EXPECT_EQ(4, report.recordEnd - report.firstRecord);
  EXPECT_TRUE(r.engine->readerCut.heading(0));
  ASSERT_EQ(3, report.pickCount);
  std::string joined;
  for (int32_t p = 0; p < report.pickCount; p++) {
    EXPECT_EQ(p + 1, report.picks[p].ordinal);
    EXPECT_TRUE(report.picks[p].copied);
    joined += r.piece(report.picks[p].start, report.picks[p].end);
  }
  EXPECT_EQ(joined, r.output());
  EXPECT_EQ(std::string(kWordA) + kWordB + kFiller + kStop,
            r.piece(report.picks[0].start, report.picks[0].end));
  // Fewer picks keep document order.
  EXPECT_EQ(22, r.run(256, 2));
  EXPECT_LT(r.engine->report.picks[0].ordinal, r.engine->report.picks[1].ordinal);
}

TEST(ReaderRequest, APickThatDoesNotFitLeavesRoomForLaterOnes) {
  ReaderRequest r(newsTokens());
  // 11 bytes hold the 10-byte second sentence, not the 12-byte first.
  EXPECT_EQ(10, r.run(11, 3));
  EXPECT_EQ(std::string(kWordC) + kFiller + kFiller + kWideBang, r.output());
  EXPECT_EQ(32, r.engine->report.wholeLength);
  EXPECT_FALSE(r.engine->report.picks[0].copied);
  EXPECT_TRUE(r.engine->report.picks[1].copied);
  // No sentence fits 10 bytes with its NUL.
  EXPECT_EQ(0, r.run(10, 3));
  EXPECT_EQ("", r.output());
  EXPECT_EQ(kEmptyCapacity, r.engine->report.emptyReason);
  EXPECT_EQ(32, r.engine->report.wholeLength);
}

TEST(ReaderRequest, WhyAReaderSummaryIsEmpty) {
  ReaderRequest r(newsTokens());
  EXPECT_EQ(0, r.run(256, 0));
  EXPECT_EQ(kEmptyZeroSize, r.engine->report.emptyReason);
  // 10 percent of three sentences (the heading is none) rounds down.
  EXPECT_EQ(0, r.run(256, 10, 1));
  EXPECT_EQ(kEmptyPercent, r.engine->report.emptyReason);
  EXPECT_EQ(12, r.run(256, 34, 1));

  ReaderRequest marks({kStop, kWideBang, "\n", kIdeoSpace, "\r\n"});
  EXPECT_EQ(0, marks.run(256, 5));
  EXPECT_EQ(kReaderPath, marks.engine->report.path);
  EXPECT_EQ(kEmptyNoText, marks.engine->report.emptyReason);
  EXPECT_EQ(0, marks.engine->report.pickCount);
}

TEST(ReaderRequest, ALineWithoutEndMarksIsItsOwnSummary) {
  ReaderRequest r({kWordA, kWordC});
  EXPECT_EQ(8, r.run(256, 3));
  EXPECT_EQ(std::string(kWordA) + kWordC, r.output());
}

TEST(ReaderRequest, TheExactModeIsTheDefaultAndStaysAsItWas) {
  ReaderRequest r(newsTokens());
  r.engine->mode = kExactMode;
  // Sentences of 41 bytes or more only, and the line breaks go.
  EXPECT_EQ(0, r.run(256, 5));
  EXPECT_EQ(kSentencePath, r.engine->report.path);
  EXPECT_EQ(std::string::npos, r.text.find('\n'));
  EXPECT_EQ(kExactMode, newEngine()->mode);
}

}  // namespace
}  // namespace velmora
