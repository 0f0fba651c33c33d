// The reader mode through the shipped library, as a host sets and uses it:
// the mode's argument checks, a UTF-8 engine's report of reader sentences,
// an empty summary's reason, and the five exports untouched by it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "velmora.h"

namespace {

// A heading, two sentences on one line, a heading, a sentence, with CR LF
// line breaks (UTF-8).
const char kNews[] =
    "\xE7\xBB\x8F\xE6\xB5\x8E\xE6\x96\xB0\xE9\x97\xBB\r\n"  // 经济新闻
    "\xE4\xBB\x8A\xE5\xB9\xB4\xE7\xBB\x8F\xE6\xB5\x8E\xE7\xA8\xB3\xE6\xAD\xA5\xE5\xA2\x9E"
    "\xE9\x95"
    "\xBF\xEF\xBC\x8C\xE5\xB0\xB1\xE4\xB8\x9A\xE4\xBF\x9D\xE6\x8C\x81\xE7\xA8\xB3\xE5\xAE"
    "\x9A\xE3"
    "\x80\x82"  // 今年经济稳步增长，就业保持稳定。
    " \xE7\x89\xA9\xE4\xBB\xB7\xE6\x80\xBB\xE4\xBD\x93\xE5\xB9\xB3\xE7\xA8\xB3\xEF\xBC\x81"
    "\r\n"                          // 物价总体平稳！
    "\xE5\xB1\x95\xE6\x9C\x9B\r\n"  // 展望
    "\xE6\x98\x8E\xE5\xB9\xB4\xE7\xBB\xA7\xE7\xBB\xAD\xE6\x8E\xA8\xE8\xBF\x9B\xE6\x94\xB9"
    "\xE9\x9D"
    "\xA9\xE3\x80\x82";  // 明年继续推进改革。

class ReaderMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dictionary folder "system" sits beside this test executable.
    ASSERT_EQ(VELMORA_OK, Velmora_Open(nullptr, VELMORA_UTF8, &engine));
  }
  void TearDown() override { Velmora_Close(engine); }
  VelmoraEngine* engine = nullptr;
};

TEST_F(ReaderMode, UnknownModesAndNullEnginesChangeNothing) {
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT, Velmora_SetMode(nullptr, VELMORA_MODE_READER));
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT, Velmora_SetMode(engine, 2));
  EXPECT_NE(nullptr, std::strstr(Velmora_ErrorMessage(engine), "mode 2"));
  EXPECT_EQ(VELMORA_ERROR_BAD_ARGUMENT, Velmora_SetMode(engine, -1));
  // Still the exact mode: its sentences are 41 bytes or more.
  char out[512];
  EXPECT_EQ(0, Velmora_Summarize(engine, kNews, -1, nullptr, 0, 5, 0, out, sizeof(out)));
  EXPECT_EQ(VELMORA_OK, Velmora_SetMode(engine, VELMORA_MODE_READER));
  EXPECT_STREQ("", Velmora_ErrorMessage(engine));
  EXPECT_GT(Velmora_Summarize(engine, kNews, -1, nullptr, 0, 5, 0, out, sizeof(out)), 0);
  EXPECT_EQ(VELMORA_OK, Velmora_SetMode(engine, VELMORA_MODE_EXACT));
  EXPECT_EQ(0, Velmora_Summarize(engine, kNews, -1, nullptr, 0, 5, 0, out, sizeof(out)));
}

TEST_F(ReaderMode, TheReportListsReaderSentencesInTheHostsText) {
  ASSERT_EQ(VELMORA_OK, Velmora_SetMode(engine, VELMORA_MODE_READER));
  char out[512];
  VelmoraReport* report = nullptr;
  const int32_t n =
      Velmora_SummarizeReport(engine, kNews, -1, nullptr, 0, 2, 0, 0, out, sizeof(out), &report);
  ASSERT_GT(n, 0);
  ASSERT_NE(nullptr, report);
  EXPECT_EQ(VELMORA_PATH_READER, report->path);
  EXPECT_EQ(VELMORA_EMPTY_NONE, report->emptyReason);
  EXPECT_EQ(static_cast<int32_t>(std::strlen(kNews)), report->textLength);
  // The two headings are no sentences.
  ASSERT_EQ(3, report->sentenceCount);
  const std::string text = kNews;
  const char* expected[] = {"\xE4\xBB\x8A\xE5\xB9\xB4", "\xE7\x89\xA9\xE4\xBB\xB7",  // 今年, 物价
                            "\xE6\x98\x8E\xE5\xB9\xB4"};                             // 明年
  std::string copied;
  int picked = 0;
  for (int32_t i = 0; i < report->sentenceCount; i++) {
    const VelmoraSentence& s = report->sentences[i];
    const std::string sentence = text.substr(s.start, s.end - s.start);
    EXPECT_EQ(0u, sentence.find(expected[i])) << i;
    EXPECT_EQ(std::string::npos, sentence.find_first_of("\r\n ")) << i;
    if (i > 0) {
      EXPECT_LE(report->sentences[i - 1].end, s.start);
    }
    picked += s.picked;
    if (s.copied) copied += sentence;
  }
  EXPECT_EQ(2, picked);
  EXPECT_EQ(copied, std::string(out, static_cast<size_t>(n)));
  EXPECT_EQ(n, report->summaryLength);
  Velmora_FreeReport(report);
}

TEST_F(ReaderMode, ATextWithoutSentencesIsEmptyForThatReason) {
  ASSERT_EQ(VELMORA_OK, Velmora_SetMode(engine, VELMORA_MODE_READER));
  char out[64] = "untouched";
  EXPECT_EQ(0, Velmora_Summarize(engine, " \r\n\xE3\x80\x82\xE2\x80\xA6", -1, nullptr, 0, 5, 0, out,
                                 sizeof(out)));
  EXPECT_STREQ("", out);
  int32_t needed = -1;
  EXPECT_EQ(VELMORA_EMPTY_NO_TEXT, Velmora_EmptyReason(engine, &needed));
  EXPECT_EQ(0, needed);
  // A short line is its own summary.
  const char line[] = "\xE4\xBB\x8A\xE5\xA4\xA9\xE4\xB8\x8B\xE9\x9B\xA8";  // 今天下雨
  EXPECT_EQ(12, Velmora_Summarize(engine, line, -1, nullptr, 0, 5, 0, out, sizeof(out)));
  EXPECT_STREQ(line, out);
}

TEST_F(ReaderMode, TheFiveExportsStayExact) {
  ASSERT_EQ(VELMORA_OK, Velmora_SetMode(engine, VELMORA_MODE_READER));
  ASSERT_EQ(0, Velmora_Initialize());
  ASSERT_EQ(0, Velmora_Begin());
  // 今天下雨。明天晴天。: sentences too short for the exact mode.
  char text[] = "\xBD\xF1\xCC\xEC\xCF\xC2\xD3\xEA\xA1\xA3\xC3\xF7\xCC\xEC\xC7\xE7\xCC\xEC\xA1\xA3";
  char out[64];
  EXPECT_EQ(0, Velmora_End(text, out, sizeof(out), 5, 0));
  EXPECT_EQ(0, Velmora_ShutDown());
}

}  // namespace
