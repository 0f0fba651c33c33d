// Hostile and unusual input through the five exports, each with the result a
// host is promised. Every call runs with exactly sized buffers, so reads past
// a NUL and writes past the capacity are caught (guard bytes; AddressSanitizer
// in the sanitizer build).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/robustness/end_call.h"
#include "tests/robustness/gbk_documents.h"
#include "velmora.h"

#ifndef VELMORA_BIG_DOCUMENT_MB
#define VELMORA_BIG_DOCUMENT_MB 100
#endif

namespace velmora {
namespace robustness {
namespace {

const int32_t kRoomy = 4096;
const int32_t kSentenceBytes = 52;  // every generated sentence
const int kSentences = 32;          // sentences of the standard document

// Every call of the cycle must find an engine: Initialize before, ShutDown
// after, so that the one global host is left empty for the next test.
class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, Velmora_Initialize()); }
  void TearDown() override { EXPECT_EQ(0, Velmora_ShutDown()); }

  EndCall document(const std::string& text, int32_t capacity, int32_t summarySize,
                   unsigned char asPercent) {
    EXPECT_EQ(0, Velmora_Begin());
    EndCall call = callEnd(Velmora_End, text, capacity, summarySize, asPercent);
    EXPECT_TRUE(call.guardIntact);
    if (call.result >= 0) {
      EXPECT_TRUE(call.terminated);
      EXPECT_LT(call.result, capacity);
      EXPECT_EQ(static_cast<size_t>(call.result), call.output.size());
    }
    return call;
  }

  // Twenty sentences come back, all from the first 5012: records stop there.
  void expectTwentyOfTheFirst5012(const std::string& text) {
    EndCall call = document(text, kRoomy, 20, 0);
    EXPECT_EQ(20 * kSentenceBytes, call.result);
    size_t lastEnd = 0;
    ASSERT_TRUE(isSentencesOf(call.output, text, &lastEnd));
    EXPECT_LE(lastEnd, static_cast<size_t>(5012 * kSentenceBytes));
  }
};

// The arguments of Velmora_End against the standard document, whose 32
// sentences are all 52 bytes long: a summary of k sentences is 52k bytes.
struct EndArguments {
  const char* name;
  int32_t capacity;
  int32_t summarySize;
  unsigned char asPercent;
  int32_t expected;  // -1: refused, nothing touched
};

const EndArguments kEndArguments[] = {
    {"capacity 0", 0, 5, 0, -1},
    {"capacity -1", -1, 5, 0, -1},
    {"capacity INT32_MIN", INT32_MIN, 5, 0, -1},
    {"capacity 1: room for the NUL only", 1, 5, 0, 0},
    {"capacity one short of a sentence and its NUL", kSentenceBytes, 5, 0, 0},
    {"capacity of exactly one sentence and its NUL", kSentenceBytes + 1, 5, 0, kSentenceBytes},
    {"capacity cuts the summary after two sentences", 3 * kSentenceBytes, 5, 0, 2 * kSentenceBytes},
    {"summarySize 5", kRoomy, 5, 0, 5 * kSentenceBytes},
    {"summarySize 0", kRoomy, 0, 0, 0},
    {"summarySize -1", kRoomy, -1, 0, 0},
    {"summarySize INT32_MIN", kRoomy, INT32_MIN, 0, 0},
    {"summarySize 21: at most 20 sentences", kRoomy, 21, 0, 20 * kSentenceBytes},
    {"summarySize INT32_MAX", kRoomy, INT32_MAX, 0, 20 * kSentenceBytes},
    {"percent 50 of 32", kRoomy, 50, 1, 16 * kSentenceBytes},
    {"percent 100 of 32: at most 20", kRoomy, 100, 1, 20 * kSentenceBytes},
    {"percent 1 of 32 truncates to 0", kRoomy, 1, 1, 0},
    {"percent -100", kRoomy, -100, 1, 0},
    {"any nonzero flag byte means percent", kRoomy, 50, 0xFF, 16 * kSentenceBytes},
    // 32 * 134217744 = 2^32 + 512 wraps to 512: five sentences, not twenty.
    {"percent product wraps to a small positive", kRoomy, 134217744, 1, 5 * kSentenceBytes},
    // 32 * 67108864 = 2^31 wraps to INT32_MIN: a negative count.
    {"percent product wraps negative", kRoomy, 67108864, 1, 0},
    // 32 * INT32_MAX wraps to -32.
    {"percent INT32_MAX", kRoomy, INT32_MAX, 1, 0},
};

TEST_F(ExportsTest, EndArgumentsGiveTheirDocumentedResults) {
  const std::string text = newsDocument(kSentences);
  for (const EndArguments& c : kEndArguments) {
    SCOPED_TRACE(c.name);
    EndCall call = document(text, c.capacity, c.summarySize, c.asPercent);
    EXPECT_EQ(c.expected, call.result);
    if (c.expected < 0) {
      EXPECT_FALSE(call.outputTouched);
      continue;
    }
    size_t lastEnd = 0;
    EXPECT_TRUE(isSentencesOf(call.output, text, &lastEnd)) << call.output;
  }
}

TEST_F(ExportsTest, NullPointersAreRefusedWithoutTouchingAnything) {
  std::string text = newsDocument(3);
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  char output[16] = "untouched";
  ASSERT_EQ(0, Velmora_Begin());
  EXPECT_EQ(0, Velmora_AddStruData(nullptr, 5));
  EXPECT_EQ(-1, Velmora_End(nullptr, output, sizeof(output), 5, 0));
  EXPECT_STREQ("untouched", output);
  EXPECT_EQ(-1, Velmora_End(buffer.data(), nullptr, 100, 5, 0));
  EXPECT_EQ(-1, Velmora_End(nullptr, nullptr, 0, 0, 0));
  // A refused call leaves the caller's text alone too.
  EXPECT_EQ(text, std::string(buffer.data()));
}

// Documents of unusual content. Results are exact where the document's
// sentences are known, otherwise any summary within the capacity.
const int32_t kAnyResult = -2;
struct OddDocument {
  const char* name;
  std::string text;
  int32_t expected;
};

std::vector<OddDocument> oddDocuments() {
  const std::string standard = newsDocument(kSentences);
  std::string noFullStop = standard;
  for (size_t i = 0; i + 1 < noFullStop.size(); i += 2) {
    if (noFullStop.compare(i, 2, kFullStop) == 0) noFullStop.replace(i, 2, "\xA3\xAC");  // ，
  }
  std::string strayBytes;
  for (int i = 0; i < kSentences; i++) {
    // 0x80 and 0xFF are no GBK lead bytes; 0xD6 alone is one.
    static const char* const kStray[] = {"\x80", "\xFF", "\xD6", "\x80\xFF"};
    strayBytes += kStray[i % 4];
    strayBytes += newsSentence(i);
  }
  return {
      {"empty text", "", 0},
      {"only CR and LF", "\r\n\r\n\n\n\r\r\r\n", 0},
      {"lone lead bytes", std::string(301, '\xD6'), 0},
      {"bytes 0x80 and 0xFF", std::string(150, '\x80') + std::string(150, '\xFF'), 0},
      {"a lead byte right before the NUL", standard + "\xB9", 20 * kSentenceBytes},
      {"a lead byte and a full stop before the NUL", "\xD6" + standard + "\xA1", kAnyResult},
      {"stray single bytes between sentences", strayBytes, kAnyResult},
      {"no full stop at all", noFullStop, 0},
      {"line breaks inside every sentence",
       [&] {
         std::string broken;
         for (int i = 0; i < kSentences; i++) broken += "\r\n" + newsSentence(i) + "\n";
         return broken;
       }(),
       20 * kSentenceBytes},
  };
}

TEST_F(ExportsTest, OddDocumentsGiveValidSummaries) {
  for (const OddDocument& d : oddDocuments()) {
    SCOPED_TRACE(d.name);
    EndCall call = document(d.text, kRoomy, 20, 0);
    if (d.expected == kAnyResult) {
      EXPECT_GE(call.result, 0);
    } else {
      EXPECT_EQ(d.expected, call.result);
    }
    // Line breaks go, whatever the outcome.
    EXPECT_EQ(std::string::npos, call.text.find_first_of("\r\n"));
  }
}

TEST_F(ExportsTest, OnlyTheFirst5012SentencesAreCandidates) {
  // 20,000 qualifying sentences: records stop at 5012, so every summary
  // sentence comes from the first 5012.
  const std::string text = newsDocument(20000);
  expectTwentyOfTheFirst5012(text);
}

TEST_F(ExportsTest, BigDocument) {
  // Natively 100 MB; smaller under sanitizers and Wine, where the same paths
  // run many times slower (see CMakeLists.txt).
  const size_t bytes = static_cast<size_t>(VELMORA_BIG_DOCUMENT_MB) * 1024 * 1024;
  std::string text;
  text.reserve(bytes + 64);
  for (int i = 0; text.size() < bytes; i++) text += newsSentence(i % 160000);
  expectTwentyOfTheFirst5012(text);
}

TEST_F(ExportsTest, ManyStructuredTextsAreAllAccepted) {
  ASSERT_EQ(0, Velmora_Begin());
  const int32_t weights[] = {1, 0, -1, 7, INT32_MAX, INT32_MIN, 1000};
  for (int i = 0; i < 10000; i++) {
    std::string text = newsSentence(i);
    ASSERT_EQ(0, Velmora_AddStruData(text.c_str(), weights[i % 7])) << i;
  }
  EXPECT_EQ(0, Velmora_AddStruData("", 3));
  EXPECT_EQ(0, Velmora_AddStruData("\xD6", 3));                  // a lone lead byte
  EXPECT_EQ(0, Velmora_AddStruData("\xD6\xD0\xB9", 3));          // 中 and half a character
  EXPECT_EQ(0, Velmora_AddStruData("\r\n\x80\xFF\xA1\xA3", 3));  // odd bytes, 。
  // The document still gets its twenty sentences, whatever the counts.
  EndCall call = callEnd(Velmora_End, newsDocument(kSentences), kRoomy, 20, 0);
  EXPECT_EQ(20 * kSentenceBytes, call.result);
  EXPECT_TRUE(call.guardIntact);
}

TEST_F(ExportsTest, EndWithoutBeginStaysWithinBounds) {
  // Right after Initialize the engine starts empty: no Begin is needed.
  EXPECT_EQ(0, Velmora_ShutDown());
  ASSERT_EQ(0, Velmora_Initialize());
  const std::string text = newsDocument(kSentences);
  EndCall first = callEnd(Velmora_End, text, kRoomy, 5, 0);
  EndCall withBegin = document(text, kRoomy, 5, 0);
  EXPECT_EQ(withBegin.result, first.result);
  EXPECT_EQ(withBegin.output, first.output);

  // Without Begin the old records stay; a shorter text must not be read past
  // its end through them, and a longer one must not overflow the records.
  EndCall shorter = callEnd(Velmora_End, newsDocument(3, 500), kRoomy, 20, 0);
  EXPECT_GE(shorter.result, 0);
  EXPECT_TRUE(shorter.guardIntact);
  for (int i = 0; i < 3; i++) {
    EndCall longer = callEnd(Velmora_End, newsDocument(3000, 1000 * i), kRoomy, 20, 0);
    EXPECT_GE(longer.result, 0);
    EXPECT_TRUE(longer.guardIntact);
  }
  // All 5012 records are made by now; 20 picks per request mark every one
  // of them as picked after 251 requests, and later requests must still pick
  // within the array.
  const std::string small = newsDocument(kSentences);
  for (int i = 0; i < 260; i++) {
    EndCall again = callEnd(Velmora_End, small, kRoomy, 20, 0);
    ASSERT_GE(again.result, 0) << i;
    ASSERT_TRUE(again.guardIntact) << i;
  }
}

TEST(ExportsLifecycle, CallsWithoutEngineAreRefused) {
  char text[] = "\xD6\xD0\xB9\xFA\xA1\xA3";  // 中国。
  char output[8] = "keep";
  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(-1, Velmora_Begin());
  EXPECT_EQ(-1, Velmora_AddStruData(text, 1));
  EXPECT_EQ(-1, Velmora_End(text, output, sizeof(output), 5, 0));
  EXPECT_STREQ("keep", output);
  EXPECT_STREQ("\xD6\xD0\xB9\xFA\xA1\xA3", text);
}

TEST(ExportsLifecycle, InitializeTwiceKeepsTheDocumentState) {
  const std::string text = newsDocument(kSentences);
  const std::string boosted = newsSentence(kSentences - 1);
  auto summary = [&](bool structured, bool initializeAgain) {
    EXPECT_EQ(0, Velmora_Begin());
    if (structured) {
      EXPECT_EQ(0, Velmora_AddStruData(boosted.c_str(), 100000));
    }
    if (initializeAgain) {
      EXPECT_EQ(0, Velmora_Initialize());
    }
    return callEnd(Velmora_End, text, kRoomy, 3, 0).output;
  };
  ASSERT_EQ(0, Velmora_Initialize());
  ASSERT_EQ(0, Velmora_Initialize());
  std::string plain = summary(false, false);
  std::string structured = summary(true, false);
  // A segmenter that finds no words here leaves nothing to weigh.
  if (plain == structured) GTEST_SKIP() << "structured data does not change this summary";
  EXPECT_EQ(structured, summary(true, true));
  EXPECT_EQ(0, Velmora_ShutDown());
}

TEST(ExportsLifecycle, ShutDownTwiceThenAgain) {
  const std::string text = newsDocument(kSentences);
  ASSERT_EQ(0, Velmora_Initialize());
  ASSERT_EQ(0, Velmora_Begin());
  EndCall before = callEnd(Velmora_End, text, kRoomy, 7, 0);
  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(0, Velmora_ShutDown());
  EXPECT_EQ(-1, Velmora_Begin());
  // A new engine gives the same summary as the first.
  ASSERT_EQ(0, Velmora_Initialize());
  ASSERT_EQ(0, Velmora_Begin());
  EndCall after = callEnd(Velmora_End, text, kRoomy, 7, 0);
  EXPECT_EQ(before.result, after.result);
  EXPECT_EQ(before.output, after.output);
  EXPECT_EQ(0, Velmora_ShutDown());
}

}  // namespace
}  // namespace robustness
}  // namespace velmora
