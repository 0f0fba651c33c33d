// The shipped library through its five exports, as a host uses it.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
