// Line-break removal and the conclusion shortcut.
#include "summary/conclusion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "summary/summary_rules.h"
#include "tests/test_support.h"

namespace velmora {
namespace {

// The rules' own tables, in the order they are tried.
const int kHeadingCount = static_cast<int>(std::size(kConclusionHeadings));
const int kLeadCount = static_cast<int>(std::size(kConclusionLeads));

const std::string kBareConclusion = testing::gbkOf("结论");
const std::string kFive = testing::gbkOf("五");
const std::string kThisPaper = testing::gbkOf("本文");

// Runs the shortcut on `text` into a buffer pre-filled with '#', larger than
// `capacity`, so that both "not written" and "not written past capacity"
// can be seen.
struct Shortcut {
  int32_t result;
  std::string buffer;  // the whole buffer, capacity + 8 bytes
  std::string output() const { return std::string(buffer.c_str()); }
};

Shortcut runShortcut(const std::string& text, int32_t capacity = 2048) {
  Shortcut s;
  s.buffer.assign(static_cast<size_t>(capacity) + 8, '#');
  s.result = findConclusion(text.c_str(), &s.buffer[0], capacity);
  return s;
}

bool untouched(const Shortcut& s) { return s.buffer.find_first_not_of('#') == std::string::npos; }

// Every heading is found, and it decides by its place in the table, not in
// the text: a later table entry standing earlier in the text loses.
TEST(ConclusionShortcut, EachHeadingDecidesBeforeLaterEntriesWhereverTheyStand) {
  for (int i = 0; i < kHeadingCount; i++) {
    SCOPED_TRACE(i);
    const char* laterEntry =
        i + 1 < kHeadingCount ? kConclusionHeadings[i + 1].bytes : kConclusionLeads[0].bytes;
    std::string text = std::string("x") + laterEntry + "y" + kConclusionHeadings[i].bytes + "tail";
    Shortcut s = runShortcut(text);
    EXPECT_EQ(4, s.result);
    EXPECT_EQ("tail", s.output());
  }
}

// A lead phrase yields the text from its lead word on (4 bytes into the
// phrase); phrases are tried in table order.
TEST(ConclusionShortcut, EachLeadPhraseYieldsTextFromItsLeadWord) {
  for (int i = 0; i < kLeadCount; i++) {
    SCOPED_TRACE(i);
    const char* laterEntry =
        i + 1 < kLeadCount ? kConclusionLeads[i + 1].bytes : kBareConclusion.c_str();
    std::string text = std::string("x") + laterEntry + "y" + kConclusionLeads[i].bytes + "tail";
    Shortcut s = runShortcut(text);
    std::string expected = std::string(kConclusionLeads[i].bytes + 4) + "tail";
    EXPECT_EQ(static_cast<int32_t>(expected.size()), s.result);
    EXPECT_EQ(expected, s.output());
  }
}

TEST(ConclusionShortcut, AnyHeadingBeatsALeadPhraseThatStandsEarlier) {
  std::string text =
      std::string("a") + kConclusionLeads[0].bytes + "b" + kConclusionHeadings[25].bytes + "end";
  Shortcut s = runShortcut(text);
  EXPECT_EQ(3, s.result);
  EXPECT_EQ("end", s.output());
}

TEST(ConclusionShortcut, NoEntryMeansNoShortcutAndNoWrite) {
  const std::string texts[] = {
      "",
      "plain ascii text. with dots.",
      // 的结论是 ... : a bare 结论 forms no entry with its neighbours
      testing::gbkOf("的") + kBareConclusion + testing::gbkOf("是") + " and more",
  };
  for (const std::string& text : texts) {
    Shortcut s = runShortcut(text);
    EXPECT_EQ(-1, s.result);
    EXPECT_TRUE(untouched(s));
  }
}

TEST(ConclusionShortcut, HeadingAtTheVeryEndGivesAnEmptyExtract) {
  Shortcut s = runShortcut(std::string("body") + kConclusionHeadings[5].bytes);
  EXPECT_EQ(0, s.result);
  EXPECT_EQ('\0', s.buffer[0]);
  EXPECT_EQ('#', s.buffer[1]);
}

// The extract after the first heading found is limited to 1024 bytes. When
// it is longer, nothing else is tried, although the tail holds a later
// heading and a lead phrase with short extracts of their own.
TEST(ConclusionShortcut, ExtractLimitIs1024BytesAndAnOverlongOneEndsTheSearch) {
  struct Case {
    size_t tailLength;
    int32_t expected;
  };
  const Case cases[] = {{1024, 1024}, {1025, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tailLength);
    std::string ending =
        std::string(kConclusionHeadings[5].bytes) + kConclusionLeads[0].bytes + "end";
    std::string tail = std::string(c.tailLength - ending.size(), 'a') + ending;
    Shortcut s = runShortcut(std::string("intro") + kConclusionHeadings[0].bytes + tail);
    EXPECT_EQ(c.expected, s.result);
    if (c.expected < 0) {
      EXPECT_TRUE(untouched(s));
    } else {
      EXPECT_EQ(tail, s.output());
    }
  }
}

// The shortcut finds what searching the whole text for each phrase in turn
// finds: texts made of phrases, pieces of phrases and their bytes at odd
// offsets (several places of one phrase, phrases that overlap, phrases cut
// short by the end of the text).
TEST(ConclusionShortcut, FindsWhatSearchingForEachPhraseInTurnFinds) {
  auto reference = [](const std::string& text) -> int32_t {
    const char* extract = nullptr;
    for (const Phrase& heading : kConclusionHeadings) {
      const char* found = std::strstr(text.c_str(), heading.bytes);
      if (found != nullptr) {
        extract = found + heading.length;
        break;
      }
    }
    for (int i = 0; i < kLeadCount && extract == nullptr; i++) {
      const char* found = std::strstr(text.c_str(), kConclusionLeads[i].bytes);
      if (found != nullptr) extract = found + 4;
    }
    if (extract == nullptr) return -1;
    size_t length = std::strlen(extract);
    return length > 1024 ? -1 : static_cast<int32_t>(text.size() - length);
  };
  std::vector<std::string> pieces = {"a",    "\xBD", "\xE1",          "\xCC",    "\xD6",
                                     "\xA1", "\xA2", kBareConclusion, kThisPaper};
  for (const Phrase& p : kConclusionHeadings) pieces.emplace_back(p.bytes);
  for (const Phrase& p : kConclusionLeads) pieces.emplace_back(p.bytes);
  const size_t whole = pieces.size();
  for (size_t i = 9; i < whole; i++) {
    pieces.push_back(pieces[i].substr(0, pieces[i].size() - 1));
    pieces.push_back(pieces[i].substr(1));
  }
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 3000; round++) {
    std::string text;
    for (uint32_t n = random(12); n > 0; n--) text += pieces[random(pieces.size())];
    SCOPED_TRACE(::testing::PrintToString(text));
    int32_t start = reference(text);
    Shortcut s = runShortcut(text);
    if (start < 0) {
      EXPECT_EQ(-1, s.result);
    } else {
      EXPECT_EQ(static_cast<int32_t>(text.size()) - start, s.result);
      EXPECT_EQ(text.substr(static_cast<size_t>(start)), s.output());
    }
  }
}

// An extract that does not fit the buffer with its NUL is no shortcut:
// nothing is written, and the caller builds the ordinary summary instead.
TEST(ConclusionShortcut, ExtractMustFitCapacityWithItsNul) {
  std::string text = std::string(kConclusionHeadings[8].bytes) + "0123456789";  // 10-byte extract
  Shortcut fits = runShortcut(text, 11);
  EXPECT_EQ(10, fits.result);
  EXPECT_EQ("0123456789", fits.output());
  EXPECT_EQ(std::string(8, '#'), fits.buffer.substr(11));

  Shortcut tooSmall = runShortcut(text, 10);
  EXPECT_EQ(-1, tooSmall.result);
  EXPECT_TRUE(untouched(tooSmall));
}

// A numbered heading on a line of its own, then a line starting with the
// lead word: once the line breaks are gone the heading "、结论" decides.
TEST(ConclusionShortcut, NumberedHeadingOnItsOwnLineAfterLineBreakRemoval) {
  std::string body = kThisPaper + "body";
  std::string text =
      std::string("intro\r\n") + kFive + kConclusionHeadings[8].bytes + "\r\n" + body;
  removeLineBreaks(&text[0], static_cast<int32_t>(text.size()));
  Shortcut s = runShortcut(text.c_str());
  EXPECT_EQ(static_cast<int32_t>(body.size()), s.result);
  EXPECT_EQ(body, s.output());
}

TEST(LineBreakRemoval, RemovesCrAndLfAmongTheFirstLengthBytesOnly) {
  struct Case {
    std::string text;
    int32_t length;
    std::string expected;
  };
  const std::string gbk = "\xC8\xCB\xC3\xF1";  // 人民: other bytes are kept in order
  const Case cases[] = {
      {"a\r\nb\rc\n", 7, "abc"},
      {"\r\n\r\n\n", 5, ""},
      {gbk + "\r\n" + gbk, 10, gbk + gbk},
      // Only the first 4 bytes are looked at; a NUL follows what was kept.
      {"ab\r\ncd\r\n", 4, "ab"},
      {"ab\r\n", 0, "ab\r\n"},
      {"ab\r\n", -3, "ab\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::string buffer = c.text;
    removeLineBreaks(&buffer[0], c.length);
    EXPECT_EQ(c.expected, std::string(buffer.c_str()));
  }
  removeLineBreaks(nullptr, 5);  // refused, no crash
}

}  // namespace
}  // namespace velmora
