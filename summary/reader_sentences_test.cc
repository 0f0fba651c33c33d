// The reader's cut on texts as readers write them: each case gives the
// text and the pieces it is cut into, headings marked "#".
#include "summary/reader_sentences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace velmora {
namespace {

using testing::gbkOf;

// The pieces of `utf8`'s GBK form, each as GBK text, a heading with "#"
// before it.
std::vector<std::string> cut(const std::string& utf8) {
  // The cut reads GBK bytes, so the UTF-8 source is converted first and the pieces are compared as
  // GBK.
  const std::string text = gbkOf(utf8.c_str());
  // Room for 64 spans, more than any case yields, so capacity never shortens a case.
  std::vector<ReaderSpan> spans(64);
  int32_t n = cutReaderSentences(text.data(), static_cast<int32_t>(text.size()), spans.data(),
                                 static_cast<int32_t>(spans.size()));
  std::vector<std::string> pieces;
  for (int32_t i = 0; i < n; i++) {
    const ReaderSpan& s = spans[i];
    // Every span must be nonempty and lie within the text.
    EXPECT_LE(0, s.start);
    EXPECT_LT(s.start, s.end);
    EXPECT_LE(s.end, static_cast<int32_t>(text.size()));
    // A heading gets an ASCII # before its GBK bytes.
    pieces.push_back((s.heading ? "#" : "") + text.substr(s.start, s.end - s.start));
  }
  return pieces;
}

struct CutCase {
  const char* name;
  const char* text;
  std::vector<const char*> pieces;
};

TEST(ReaderSentences, CutsWhereReadersSeeSentencesEnd) {
  const CutCase cases[] = {
      {"three end marks",
       "今天天气很好。我们去公园吧！你来吗？",
       {"今天天气很好。", "我们去公园吧！", "你来吗？"}},
      {"closing quotes stay", "他说：“走吧。”然后离开了。", {"他说：“走吧。”", "然后离开了。"}},
      {"closers in a row", "（见附表。）」下文如此。", {"（见附表。）」", "下文如此。"}},
      {"ellipsis", "他想了想……没有说话。", {"他想了想……", "没有说话。"}},
      {"a run of marks is one end",
       "真的吗？！不会吧。。。好",
       {"真的吗？！", "不会吧。。。", "好"}},
      {"ASCII marks", "真的吗?不会吧!我们走.", {"真的吗?", "不会吧!", "我们走."}},
      {"decimal points and numbers",
       "增长2.5个百分点。利润３．２亿元。",
       {"增长2.5个百分点。", "利润３．２亿元。"}},
      {"a full-width stop ends", "第一句．第二句．", {"第一句．", "第二句．"}},
      {"ASCII dot after a letter is no end",
       "见 U.S. 报道。下一句。",
       {"见 U.S. 报道。", "下一句。"}},
      {"an address", "访问 www.example.com?id=3 查询。", {"访问 www.example.com?id=3 查询。"}},
      {"spaces are trimmed", "  第一句。 \t 第二句。　", {"第一句。", "第二句。"}},
      {"line breaks end sentences",
       "第一行没有句号但很长很长很长很长很长很长很长很长很长很长很长很长\r\n第二行。",
       {"第一行没有句号但很长很长很长很长很长很长很长很长很长很长很长很长", "第二行。"}},
      {"headings",
       "经济新闻\n\n今年经济稳步增长。就业保持稳定。\n展望\n明年继续推进。",
       {"#经济新闻", "今年经济稳步增长。", "就业保持稳定。", "#展望", "明年继续推进。"}},
      {"two ideographic spaces indent a paragraph",
       "公司动态　　公司近况　　收入增长百分之四。一个　空格不分段。",
       {"#公司动态", "#公司近况", "收入增长百分之四。", "一个　空格不分段。"}},
      {"a line's unfinished tail is a sentence",
       "第一句。第二句没有句号",
       {"第一句。", "第二句没有句号"}},
      {"short lines alone are sentences", "今天天气很好\n明天下雨", {"今天天气很好", "明天下雨"}},
      {"marks alone are no sentence", "。。！？\n——\n  \n好。", {"好。"}},
      {"a number is content", "２０１９\n第一句。", {"#２０１９", "第一句。"}},
  };
  for (const CutCase& c : cases) {
    std::vector<std::string> expected;
    for (const char* piece : c.pieces) {
      std::string p = piece;
      // The # is stripped before the GBK conversion and put back after, matching the prefix that
      // cut() adds.
      bool heading = !p.empty() && p[0] == '#';
      expected.push_back((heading ? "#" : "") + gbkOf(p.c_str() + (heading ? 1 : 0)));
    }
    EXPECT_EQ(expected, cut(c.text)) << c.name;
  }
}

TEST(ReaderSentences, TextsWithoutSentences) {
  // Empty text, spaces, breaks and marks or closers alone give no piece, since emit drops a piece
  // without content.
  for (const char* text : {"", "   ", "\r\n\r\n", "。！？……", "　　——　　", "“”（）"})
    EXPECT_TRUE(cut(text).empty()) << text;
  ReaderSpan span;
  // A null text or a zero capacity returns 0 before anything is read.
  EXPECT_EQ(0, cutReaderSentences(nullptr, 5, &span, 1));
  EXPECT_EQ(0, cutReaderSentences("abc", 3, &span, 0));
}

TEST(ReaderSentences, LinesAndTheirFirstPieces) {
  const std::string text = gbkOf("标题\n第一句。第二句。\n\n第三句。");
  ReaderSpan spans[8];
  ASSERT_EQ(4, cutReaderSentences(text.data(), static_cast<int32_t>(text.size()), spans, 8));
  const int32_t lines[] = {0, 1, 1, 2};
  const bool opens[] = {true, true, false, true};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(lines[i], spans[i].line) << i;
    EXPECT_EQ(opens[i], spans[i].opensLine) << i;
  }
}

// 400 two-byte characters end at byte 800 and the comma at 802, within the 1023-byte limit, so the
// cut falls after the comma and the remaining 402 bytes form one sentence.
TEST(ReaderSentences, LongRunsAreCutWhereTheyCanBeCopied) {
  // 600 characters with a comma after the 400th, no end mark.
  std::string text = testing::repeatHanzi("\xB9\xFA", 400) + gbkOf("，") +
                     testing::repeatHanzi("\xBC\xD2", 200) + gbkOf("。");
  ReaderSpan spans[4];
  ASSERT_EQ(2, cutReaderSentences(text.data(), static_cast<int32_t>(text.size()), spans, 4));
  EXPECT_EQ(0, spans[0].start);
  EXPECT_EQ(802, spans[0].end);  // after the comma
  EXPECT_EQ(802, spans[1].start);
  EXPECT_EQ(static_cast<int32_t>(text.size()), spans[1].end);
  EXPECT_FALSE(spans[0].heading);

  // No clause mark: cut at the last whole character within the limit.
  std::string plain = testing::repeatHanzi("\xB9\xFA", 1200);
  // 2400 bytes with no clause mark or space: each cut falls after the last whole character within
  // 1023 bytes, at 1022 and 2044, leaving 356 bytes for the third piece.
  ASSERT_EQ(3, cutReaderSentences(plain.data(), static_cast<int32_t>(plain.size()), spans, 4));
  for (int i = 0; i < 3; i++) {
    EXPECT_LE(spans[i].end - spans[i].start, kMaxReaderSentence);
    // Even offsets show that no cut splits a two-byte character.
    EXPECT_EQ(0, spans[i].start % 2);
    EXPECT_EQ(0, spans[i].end % 2);
  }
  EXPECT_EQ(spans[0].end, spans[1].start);
  EXPECT_EQ(2400, spans[2].end);
}

TEST(ReaderSentences, StopsAtCapacity) {
  const std::string text = gbkOf("一。二。三。四。");
  ReaderSpan spans[2];
  // The walk stops once two spans are written, and the tail is never emitted.
  EXPECT_EQ(2, cutReaderSentences(text.data(), static_cast<int32_t>(text.size()), spans, 2));
  EXPECT_EQ(text.substr(0, 4), text.substr(spans[0].start, spans[0].end - spans[0].start));
}

// 0x80 and 0xFF are no lead bytes and the final 0xB9 has no trail byte, so each is read as one
// byte; bytes above 0x7F count as content, so they join the second piece, which runs to the text's
// end.
TEST(ReaderSentences, BrokenGbkIsReadByteByByte) {
  // A lone lead byte at the end, and 0x80 / 0xFF bytes: no read past the
  // text and every span within it.
  const std::string text = gbkOf("第一句。") + "\x80\xFF" + gbkOf("第二句") + "\xB9";
  ReaderSpan spans[4];
  int32_t n = cutReaderSentences(text.data(), static_cast<int32_t>(text.size()), spans, 4);
  ASSERT_EQ(2, n);
  EXPECT_EQ(static_cast<int32_t>(text.size()), spans[1].end);
}

}  // namespace
}  // namespace velmora
