// Why a summary is empty, through the shipped library: the reason and the
// bytes the whole summary needs, which the engine decides during the
// request, are what asking again without the limit finds, on GBK and UTF-8
// engines alike, and every report carries the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nlpe/gbk_utf8.h"
#include "sample_files.h"
#include "velmora.h"

namespace {

std::string toGbk(const std::string& utf8) {
  std::string out;
  std::vector<int32_t> origin;
  nlpe::utf8ToGbk(utf8.data(), utf8.size(), &out, &origin);
  return out;
}

// A sample in GBK (VELMORA_SAMPLES_DIR) or in UTF-8 (its sibling folder).
std::string sample(const char* name, bool utf8) {
  return readFileBytes(std::string(VELMORA_SAMPLES_DIR) + (utf8 ? "/../utf8/" : "/") + name +
                       ".txt");
}

struct Settings {
  int32_t size;
  unsigned char asPercent;
  int32_t capacity;
};

// One request's summary length, and what Velmora_EmptyReason says of it.
struct Outcome {
  int32_t result;
  int32_t reason;
  int32_t needed;
};

Outcome summarize(VelmoraEngine* engine, const std::string& text, Settings s) {
  std::string output(static_cast<size_t>(s.capacity), '#');
  Outcome o;
  o.result = Velmora_Summarize(engine, text.data(), static_cast<int32_t>(text.size()), nullptr, 0,
                               s.size, s.asPercent, &output[0], s.capacity);
  o.needed = -1;
  o.reason = Velmora_EmptyReason(engine, &o.needed);
  return o;
}

class EmptySummary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VELMORA_OK, Velmora_Open(nullptr, VELMORA_GBK, &gbk));
    ASSERT_EQ(VELMORA_OK, Velmora_Open(nullptr, VELMORA_UTF8, &utf8));
  }
  void TearDown() override {
    Velmora_Close(gbk);
    Velmora_Close(utf8);
  }
  VelmoraEngine* gbk = nullptr;
  VelmoraEngine* utf8 = nullptr;
};

TEST_F(EmptySummary, ReasonAndNeededBytesAreWhatAskingAgainFinds) {
  struct Case {
    const char* document;
    Settings settings;
    int32_t reason;
  };
  const Case cases[] = {
      {"news", {5, 0, 32768}, VELMORA_EMPTY_NONE},  // its conclusion section
      {"news", {5, 0, 60}, VELMORA_EMPTY_CAPACITY},
      {"tea", {5, 0, 10}, VELMORA_EMPTY_CAPACITY},
      {"tea", {3, 0, 100}, VELMORA_EMPTY_NONE},  // not every sentence fits
      {"tea", {1, 1, 32768}, VELMORA_EMPTY_PERCENT},
      {"tea", {0, 0, 32768}, VELMORA_EMPTY_ZERO_SIZE},
      {"report", {1, 1, 32768}, VELMORA_EMPTY_PERCENT},
      {"report", {10, 1, 32768}, VELMORA_EMPTY_NONE},
      {"transit", {3, 0, 100}, VELMORA_EMPTY_CAPACITY},
      {"transit", {20, 0, 200}, VELMORA_EMPTY_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.document << " size " << c.settings.size << (c.settings.asPercent ? "%" : "")
                 << " capacity " << c.settings.capacity);
    const std::string text = sample(c.document, false);
    ASSERT_FALSE(text.empty());
    const Outcome got = summarize(gbk, text, c.settings);
    ASSERT_GE(got.result, 0);
    EXPECT_EQ(c.reason, got.reason);
    EXPECT_EQ(c.reason == VELMORA_EMPTY_NONE, got.result > 0);
    // The message of a request that succeeded is why its summary is empty.
    EXPECT_STREQ(Velmora_EmptyReasonText(c.reason), Velmora_ErrorMessage(gbk));

    // Asked again with room for any summary: the whole summary.
    Settings whole = c.settings;
    whole.capacity = static_cast<int32_t>(text.size()) + 1;
    const int32_t wholeLength = summarize(gbk, text, whole).result;
    EXPECT_EQ(wholeLength > 0 ? wholeLength + 1 : 0, got.needed);
    if (c.reason == VELMORA_EMPTY_CAPACITY) {
      EXPECT_GT(wholeLength, 0);
    }
    if (c.reason == VELMORA_EMPTY_PERCENT) {
      EXPECT_EQ(0, wholeLength);
      EXPECT_GT(summarize(gbk, text, {1, 0, whole.capacity}).result, 0);
    }

    // A UTF-8 engine decides the same, and counts the need in GBK bytes;
    // a summary whose UTF-8 form does not fit fails the call instead.
    const Outcome fromUtf8 = summarize(utf8, sample(c.document, true), c.settings);
    if (fromUtf8.result == VELMORA_ERROR_OUTPUT_TOO_SMALL) {
      EXPECT_EQ(VELMORA_EMPTY_NONE, got.reason);
      EXPECT_EQ(VELMORA_EMPTY_REFUSED, fromUtf8.reason);
      EXPECT_EQ(0, fromUtf8.needed);
    } else {
      EXPECT_EQ(got.reason, fromUtf8.reason);
      EXPECT_EQ(got.needed, fromUtf8.needed);
    }

    // The report of the same request carries the same.
    VelmoraReport* report = nullptr;
    std::string output(static_cast<size_t>(c.settings.capacity), '#');
    ASSERT_EQ(got.result,
              Velmora_SummarizeReport(gbk, text.data(), static_cast<int32_t>(text.size()), nullptr,
                                      0, c.settings.size, c.settings.asPercent, 0, &output[0],
                                      c.settings.capacity, &report));
    ASSERT_NE(nullptr, report);
    EXPECT_EQ(got.reason, report->emptyReason);
    EXPECT_EQ(got.needed, report->neededBytes);
    Velmora_FreeReport(report);
  }
}

TEST_F(EmptySummary, NoSentenceKeywordsAloneAndFailedCalls) {
  // Nothing to pick at any capacity: the text's full stops say which of
  // the two reasons it is, on either engine, and so does the message.
  struct NoSummary {
    const char* label;
    const char* utf8;
    int32_t reason;
  };
  const NoSummary cases[] = {
      {"no full stop", "今天天气很好", VELMORA_EMPTY_FEW_FULL_STOPS},
      {"one full stop", "今天天气很好。", VELMORA_EMPTY_FEW_FULL_STOPS},
      {"each full stop once", "今天天气很好。明天下雨．后天刮风.", VELMORA_EMPTY_FEW_FULL_STOPS},
      {"only marks and spaces", "！？ ， ", VELMORA_EMPTY_FEW_FULL_STOPS},
      {"full stop twice, short sentences", "今天天气很好。明天下雨。", VELMORA_EMPTY_NO_SENTENCE},
      {"ASCII full stop twice, short sentences", "It rains. It pours.", VELMORA_EMPTY_NO_SENTENCE},
  };
  for (const NoSummary& c : cases) {
    SCOPED_TRACE(c.label);
    for (VelmoraEngine* engine : {gbk, utf8}) {
      Outcome o = summarize(engine, engine == gbk ? toGbk(c.utf8) : c.utf8, {5, 0, 100});
      EXPECT_EQ(0, o.result);
      EXPECT_EQ(c.reason, o.reason);
      EXPECT_EQ(0, o.needed);
      EXPECT_STREQ(Velmora_EmptyReasonText(c.reason), Velmora_ErrorMessage(engine));
    }
  }

  // Keywords alone make no summary.
  const std::string tea = sample("tea", false);
  VelmoraReport* report = nullptr;
  ASSERT_EQ(0, Velmora_SummarizeReport(gbk, tea.data(), static_cast<int32_t>(tea.size()), nullptr,
                                       0, 5, 0, 5, nullptr, 0, &report));
  ASSERT_NE(nullptr, report);
  EXPECT_EQ(VELMORA_EMPTY_KEYWORDS_ONLY, report->emptyReason);
  EXPECT_EQ(0, report->neededBytes);
  EXPECT_STREQ("", Velmora_ErrorMessage(gbk));  // no summary was asked for
  Velmora_FreeReport(report);
  int32_t needed = -1;
  EXPECT_EQ(VELMORA_EMPTY_KEYWORDS_ONLY, Velmora_EmptyReason(gbk, &needed));
  EXPECT_EQ(0, needed);

  // A failed call leaves no reason of an earlier request behind.
  ASSERT_EQ(VELMORA_EMPTY_CAPACITY, summarize(gbk, tea, {5, 0, 10}).reason);
  char output[16];
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT,
            Velmora_Summarize(gbk, nullptr, 0, nullptr, 0, 5, 0, output, sizeof(output)));
  needed = -1;
  EXPECT_EQ(VELMORA_EMPTY_REFUSED, Velmora_EmptyReason(gbk, &needed));
  EXPECT_EQ(0, needed);
  EXPECT_EQ(VELMORA_ERROR_BAD_ENCODING,
            Velmora_Summarize(utf8, "\xFF", 1, nullptr, 0, 5, 0, output, sizeof(output)));
  EXPECT_EQ(VELMORA_EMPTY_REFUSED, Velmora_EmptyReason(utf8, nullptr));

  // A null engine is a bad argument.
  needed = -1;
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT, Velmora_EmptyReason(nullptr, &needed));
  EXPECT_EQ(0, needed);
}

// The five exports' report carries the reason of its request too.
TEST(EmptySummaryReport, EndReportCarriesTheReason) {
  ASSERT_EQ(0, Velmora_Initialize());
  std::string text = sample("tea", false);
  struct Case {
    Settings settings;
    int32_t reason;
  };
  for (const Case& c :
       {Case{{5, 0, 10}, VELMORA_EMPTY_CAPACITY}, Case{{1, 1, 32768}, VELMORA_EMPTY_PERCENT},
        Case{{5, 0, 32768}, VELMORA_EMPTY_NONE}}) {
    SCOPED_TRACE(c.reason);
    // The whole summary: the same request with room for any summary.
    std::string document = text;
    std::string output(text.size() + 1, '#');
    ASSERT_EQ(0, Velmora_Begin());
    const int32_t whole = Velmora_End(&document[0], &output[0], static_cast<int32_t>(output.size()),
                                      c.settings.size, c.settings.asPercent);
    document = text;
    output.assign(static_cast<size_t>(c.settings.capacity), '#');
    VelmoraReport* report = nullptr;
    ASSERT_EQ(0, Velmora_Begin());
    const int32_t n = Velmora_EndReport(&document[0], &output[0], c.settings.capacity,
                                        c.settings.size, c.settings.asPercent, &report);
    ASSERT_GE(n, 0);
    ASSERT_NE(nullptr, report);
    EXPECT_EQ(static_cast<int32_t>(sizeof(VelmoraReport)), report->size);
    EXPECT_EQ(c.reason, report->emptyReason);
    EXPECT_EQ(whole > 0 ? whole + 1 : 0, report->neededBytes);
    Velmora_FreeReport(report);
  }
  EXPECT_EQ(0, Velmora_ShutDown());
}

}  // namespace
