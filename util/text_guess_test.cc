// The guess of a text's encoding, on byte strings written out: the
// ambiguous short words where UTF-8, GBK and Big5 readings compete, and the
// plain cases around them.
#include "util/text_guess.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

const TextEncoding kUtf8 = TextEncoding::kUtf8;
const TextEncoding kGbk = TextEncoding::kGbk;
const TextEncoding kGb18030 = TextEncoding::kGb18030;
const TextEncoding kBig5 = TextEncoding::kBig5;

const char* nameOf(TextEncoding e) {
  switch (e) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kGbk:
      return "GBK";
    case TextEncoding::kGb18030:
      return "GB18030";
    case TextEncoding::kBig5:
      return "Big5";
  }
  return "?";
}

// Chinese sentences as GBK bytes, each labelled with its text.
const char kGbkSentence[] =  // 今天天气很好，我们去公园散步。
    "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC\xCE\xD2\xC3\xC7\xC8\xA5\xB9\xAB"
    "\xD4\xB0\xC9\xA2\xB2\xBD\xA1\xA3";
const char kUtf8Chinese[] = "今天天气很好，我们去公园散步。";

struct Row {
  const char* label;
  std::string bytes;
  TextEncoding encoding;
  Certainty certainty;
};

TEST(GuessEncodingTest, ReadsEachTextAsTheChineseReading) {
  const Certainty sure = Certainty::kSure;
  const Row rows[] = {
      // GBK words whose bytes are also well-formed UTF-8, as letters of
      // alphabets: the GBK reading is Chinese.
      {"目前 in GBK (UTF-8 \"Ŀǰ\")", "\xC4\xBF\xC7\xB0", kGbk, sure},
      {"缺漏 in GBK (UTF-8 \"ȱ©\")", "\xC8\xB1\xC2\xA9", kGbk, sure},
      {"支农 in GBK (UTF-8 \"֧ũ\")", "\xD6\xA7\xC5\xA9", kGbk, sure},
      {"系统 in GBK (UTF-8 Greek \"ϵͳ\")", "\xCF\xB5\xCD\xB3", kGbk, sure},
      {"谢谢 in GBK (UTF-8 Cyrillic \"лл\")", "\xD0\xBB\xD0\xBB", kGbk, sure},
      {"专业一直 in GBK", "\xD7\xA8\xD2\xB5\xD2\xBB\xD6\xB1", kGbk, sure},
      // Its UTF-8 reading is ideographs around a Greek letter.
      {"涓滴归公 in GBK (UTF-8 \"丵ι鹫\")", "\xE4\xB8\xB5\xCE\xB9\xE9\xB9\xAB", kGbk, sure},
      {"a GBK sentence", kGbkSentence, kGbk, sure},
      {"GBK with the euro sign of code page 936", std::string(kGbkSentence) + "\x80", kGbk, sure},
      {"中文 and a GB18030 four-byte U+20000", "\xD6\xD0\xCE\xC4\x95\x32\x82\x36", kGb18030, sure},
      // Short Big5 whose GBK reading is kana: common ideographs in Big5.
      {"中文 in Big5 (GBK \"いゅ\")", "\xA4\xA4\xA4\xE5", kBig5, sure},
      {"日本 in Big5 (GBK \"らセ\")", "\xA4\xE9\xA5\xBB", kBig5, sure},
      {"我國 in Big5 (GBK \"и瓣\")", "\xA7\xDA\xB0\xEA", kBig5, sure},
      // Greek beside ideographs stays GBK.
      {"α粒子 in GBK", "\xA6\xC1\xC1\xA3\xD7\xD3", kGbk, sure},
      {"繁體中文。 in Big5", "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xA1\x43", kBig5, sure},
      {"我們今天去學校上課。 in Big5",
       "\xA7\xDA\xAD\xCC\xA4\xB5\xA4\xD1\xA5\x68\xBE\xC7\xAE\xD5\xA4\x57\xBD\xD2\xA1\x43", kBig5,
       sure},
      // Rare characters either way: Big5 is likelier, but not by enough.
      {"深水埗鴉患可傳播病毒 in Big5",
       "\xB2\x60\xA4\xF4\x96\xF5\xBE\x7E\xB1\x77\xA5\x69\xB6\xC7\xBC\xBD\xAF\x66\xAC\x72", kBig5,
       Certainty::kDoubtful},
      // UTF-8 stays UTF-8.
      {"ordinary UTF-8 Chinese", kUtf8Chinese, kUtf8, sure},
      {"UTF-8 with an emoji", "好的😀", kUtf8, sure},
      {"UTF-8 Café", "Café", kUtf8, sure},
      {"UTF-8 Café crème (GBK \"Caf茅 cr猫me\")", "Café crème", kUtf8, sure},
      {"UTF-8 Cyrillic", "Привет, мир", kUtf8, sure},
      {"UTF-8 pinyin", "Běijīng nǐ hǎo", kUtf8, sure},
      {"UTF-8 symbols only (GBK \"卤5\")", "±5", kUtf8, sure},
      {"pure ASCII", "plain text, 42 words.\n", kUtf8, sure},
      {"nothing", "", kUtf8, sure},
      {"a UTF-8 byte-order mark", std::string("\xEF\xBB\xBF") + kUtf8Chinese, kUtf8, sure},
      // Text in no encoding: named by the reading that stumbles least.
      {"a byte-order mark before GBK", std::string("\xEF\xBB\xBF") + kGbkSentence, kUtf8,
       Certainty::kNotText},
      {"bytes that are text in none", "\xFF\xFE", kUtf8, Certainty::kNotText},
      {"UTF-8 with a stray byte", std::string(kUtf8Chinese) + "\xFF" + kUtf8Chinese, kUtf8,
       Certainty::kNotText},
      {"GBK with a stray byte", std::string(kGbkSentence) + "\xFF" + kGbkSentence, kGbk,
       Certainty::kNotText},
  };
  for (const Row& row : rows) {
    EncodingGuess guess = guessEncoding(row.bytes.data(), row.bytes.size());
    EXPECT_EQ(nameOf(guess.encoding), std::string(nameOf(row.encoding))) << row.label;
    EXPECT_EQ(static_cast<int>(guess.certainty), static_cast<int>(row.certainty)) << row.label;
  }
}

TEST(GuessEncodingTest, DoubtNamesBothReadingsAndTheirShares) {
  const std::string big5 =  // 深水埗鴉患可傳播病毒
      "\xB2\x60\xA4\xF4\x96\xF5\xBE\x7E\xB1\x77\xA5\x69\xB6\xC7\xBC\xBD\xAF\x66\xAC\x72";
  EncodingGuess guess = guessEncoding(big5.data(), big5.size());
  ASSERT_EQ(guess.certainty, Certainty::kDoubtful);
  EXPECT_EQ(guess.encoding, kBig5);
  EXPECT_EQ(guess.rival, kGbk);
  // Big5: 9 of 10 are first-level ideographs (埗 is not); GBK: 2 of 10 (水
  // reads as kana, the rest as rare ideographs and user-defined codes).
  EXPECT_EQ(guess.percent, 90u);
  EXPECT_EQ(guess.rivalPercent, 20u);
}

// A caller whose converter refuses a reading, or whose system lacks it, has
// the guess choose among the others.
TEST(GuessEncodingTest, UnusableReadingsAreNeverChosen) {
  const struct {
    const char* label;
    std::string bytes;
    unsigned unusable;
    TextEncoding encoding;
    Certainty certainty;
  } rows[] = {
      {"GBK refused: GB18030", kGbkSentence, readingBit(kGbk), kGb18030, Certainty::kSure},
      {"every reading but UTF-8 refused: not text", kGbkSentence,
       readingBit(kGbk) | readingBit(kGb18030) | readingBit(kBig5), kUtf8, Certainty::kNotText},
      {"GBK refused, valid UTF-8: UTF-8", "\xC4\xBF\xC7\xB0", readingBit(kGbk), kUtf8,
       Certainty::kSure},
      {"Big5 lacking: 中文 in Big5 is GBK", "\xA4\xA4\xA4\xE5", readingBit(kBig5), kGbk,
       Certainty::kSure},
      {"Big5 lacking: no doubt",
       "\xB2\x60\xA4\xF4\x96\xF5\xBE\x7E\xB1\x77\xA5\x69\xB6\xC7\xBC\xBD\xAF\x66\xAC\x72",
       readingBit(kBig5), kGbk, Certainty::kSure},
      {"GBK and GB18030 refused: Big5", "\xA4\xA4\xA4\xE5", readingBit(kGbk) | readingBit(kGb18030),
       kBig5, Certainty::kSure},
      {"UTF-8 cannot be refused", kUtf8Chinese, readingBit(kUtf8), kUtf8, Certainty::kSure},
  };
  for (const auto& row : rows) {
    EncodingGuess guess = guessEncoding(row.bytes.data(), row.bytes.size(), row.unusable);
    EXPECT_EQ(nameOf(guess.encoding), std::string(nameOf(row.encoding))) << row.label;
    EXPECT_EQ(static_cast<int>(guess.certainty), static_cast<int>(row.certainty)) << row.label;
  }
}

// The whole text decides: GBK words whose bytes are UTF-8 letters stay GBK
// inside a longer GBK text, and a UTF-8 document keeps a word whose bytes
// would be GBK.
TEST(GuessEncodingTest, TheWholeTextDecides) {
  std::string gbkText;
  for (int i = 0; i < 50; i++) gbkText += std::string(kGbkSentence) + "\xC4\xBF\xC7\xB0\n";
  EXPECT_EQ(guessEncoding(gbkText.data(), gbkText.size()).encoding, kGbk);
  std::string utf8Text;
  for (int i = 0; i < 50; i++) utf8Text += std::string(kUtf8Chinese) + "Ŀǰ\n";
  EXPECT_EQ(guessEncoding(utf8Text.data(), utf8Text.size()).encoding, kUtf8);
}

}  // namespace
}  // namespace util
