// The shipped library through its five exports, as a host uses it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "velmora.h"

namespace {

TEST(Exports, DocumentCycleAndCodesWithAndWithoutEngine) {
  char text[] = "abc";
  char output[16] = "untouched";
  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(-1, Velmora_Begin());
  EXPECT_EQ(-1, Velmora_AddStruData("abcdef", 2));
  EXPECT_EQ(-1, Velmora_End(text, output, sizeof(output), 5, 0));
  EXPECT_STREQ("untouched", output);

  // The dictionary folder "system" sits beside this test executable.
  ASSERT_EQ(0, Velmora_Initialize());
  ASSERT_EQ(0, Velmora_Initialize());
  EXPECT_EQ(0, Velmora_Begin());
  EXPECT_EQ(0, Velmora_AddStruData(nullptr, 3));
  EXPECT_EQ(0, Velmora_AddStruData("a", 3));
  EXPECT_EQ(0, Velmora_AddStruData("\xD6\xD0\xB9\xFA\xC8\xCB", 3));  // 中国人

  // A document with a conclusion heading: the section after it is the
  // summary, and the line breaks are gone from the caller's text.
  std::string doc =
      "\xD2\xBB\xA1\xA2\xB1\xB3\xBE\xB0\r\n"                       // 一、背景
      "\xCE\xE5\xA1\xA2\xBD\xE1\xC2\xDB\r\n"                       // 五、结论
      "\xB1\xBE\xCE\xC4\xCC\xE1\xB3\xF6\xB7\xBD\xB7\xA8\xA1\xA3";  // 本文提出方法。
  std::string body = "\xB1\xBE\xCE\xC4\xCC\xE1\xB3\xF6\xB7\xBD\xB7\xA8\xA1\xA3";
  char buffer[256];
  std::memcpy(buffer, doc.c_str(), doc.size() + 1);
  char summary[256];
  EXPECT_EQ(static_cast<int32_t>(body.size()), Velmora_End(buffer, summary, sizeof(summary), 5, 0));
  EXPECT_EQ(body, std::string(summary));
  EXPECT_EQ(nullptr, std::strchr(buffer, '\n'));

  // Refused arguments.
  EXPECT_EQ(-1, Velmora_End(nullptr, summary, sizeof(summary), 5, 0));
  EXPECT_EQ(-1, Velmora_End(buffer, nullptr, 10, 5, 0));
  EXPECT_EQ(-1, Velmora_End(buffer, summary, 0, 5, 0));

  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(-1, Velmora_Begin());
  EXPECT_EQ(0, Velmora_ShutDown());
}

// Every empty summary's reason has a sentence of its own; a summary that is
// not empty has none, and an unknown code gets null.
TEST(Exports, EmptyReasonTextForEveryCode) {
  const int32_t codes[] = {
      VELMORA_EMPTY_NO_SENTENCE,   VELMORA_EMPTY_CAPACITY, VELMORA_EMPTY_PERCENT,
      VELMORA_EMPTY_ZERO_SIZE,     VELMORA_EMPTY_TOO_LONG, VELMORA_EMPTY_OUT_OF_MEMORY,
      VELMORA_EMPTY_KEYWORDS_ONLY, VELMORA_EMPTY_REFUSED,  VELMORA_EMPTY_FEW_FULL_STOPS,
      VELMORA_EMPTY_NO_TEXT,
  };
  EXPECT_STREQ("", Velmora_EmptyReasonText(VELMORA_EMPTY_NONE));
  std::set<std::string> seen;
  for (int32_t code : codes) {
    const char* text = Velmora_EmptyReasonText(code);
    ASSERT_NE(nullptr, text) << code;
    const std::string sentence = text;
    // A clause that follows "empty summary: ", in ASCII.
    EXPECT_FALSE(sentence.empty()) << code;
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(sentence[0]))) << sentence;
    EXPECT_NE('.', sentence.back()) << sentence;
    for (char c : sentence) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << sentence;
    EXPECT_TRUE(seen.insert(sentence).second) << sentence;
  }
  for (int32_t unknown : {-1, VELMORA_EMPTY_NO_TEXT + 1, 1000})
    EXPECT_EQ(nullptr, Velmora_EmptyReasonText(unknown)) << unknown;
}

}  // namespace
