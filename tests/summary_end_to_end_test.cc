// Whole documents through the shipped library and the real segmenter: the
// project's sample documents, as any host would summarize them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sample_files.h"
#include "velmora.h"

namespace {

std::string readSample(const char* name) {
  return readFileBytes(std::string(VELMORA_SAMPLES_DIR) + "/" + name);
}

std::string withoutLineBreaks(const std::string& text) {
  std::string result;
  for (char c : text)
    if (c != '\r' && c != '\n') result.push_back(c);
  return result;
}

// Replaces every "\xA1\xA3" (。) that starts a character with "\xA3\xAE" (．).
std::string withWideDots(const std::string& text) {
  std::string result = text;
  for (size_t i = 0; i + 1 < result.size();) {
    unsigned char c = static_cast<unsigned char>(result[i]);
    if (c >= 0x81 && c <= 0xFE) {
      if (result[i] == '\xA1' && result[i + 1] == '\xA3') {
        result[i] = '\xA3';
        result[i + 1] = '\xAE';
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  return result;
}

// FNV-1a: a compact fingerprint of a summary, the same on every platform.
uint32_t fingerprint(const std::string& bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

class SummaryEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(0, Velmora_Initialize()); }
  static void TearDownTestSuite() { Velmora_ShutDown(); }

  std::string summarize(std::string document, int32_t size, bool percent,
                        const std::vector<std::pair<std::string, int32_t>>& structured = {}) {
    EXPECT_EQ(0, Velmora_Begin());
    for (const auto& item : structured)
      EXPECT_EQ(0, Velmora_AddStruData(item.first.c_str(), item.second));
    std::vector<char> output(32768, '#');
    int32_t length = Velmora_End(&document[0], output.data(), static_cast<int32_t>(output.size()),
                                 size, percent ? 1 : 0);
    EXPECT_GE(length, 0);
    return std::string(output.data(), length < 0 ? 0 : static_cast<size_t>(length));
  }

  // The summary is made of whole stretches of the document, in order.
  static void expectPiecesInOrder(const std::string& document, const std::string& summary) {
    ASSERT_FALSE(summary.empty());
    // Every sentence ends with the document's full stop; walk them.
    size_t from = 0;
    size_t at = 0;
    while (at < summary.size()) {
      size_t stop = summary.find(std::string("\xA1\xA3"), at);
      if (stop == std::string::npos) stop = summary.find(std::string("\xA3\xAE"), at);
      ASSERT_NE(std::string::npos, stop);
      std::string sentence = summary.substr(at, stop + 2 - at);
      size_t found = document.find(sentence, from);
      ASSERT_NE(std::string::npos, found) << "sentence not in document order";
      from = found + sentence.size();
      at = stop + 2;
    }
  }
};

TEST_F(SummaryEndToEnd, ConclusionSectionIsTheSummary) {
  std::string document = readSample("news.txt");
  ASSERT_FALSE(document.empty());
  std::string flat = withoutLineBreaks(document);
  const std::string heading = "\xA1\xA2\xBD\xE1\xC2\xDB";  // 、结论
  size_t at = flat.find(heading);
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(flat.substr(at + heading.size()), summarize(document, 5, false));
}

TEST_F(SummaryEndToEnd, ReportGivesItsBestSentencesInDocumentOrder) {
  std::string document = readSample("report.txt");
  ASSERT_FALSE(document.empty());
  std::string flat = withoutLineBreaks(document);
  std::string five = summarize(document, 5, false);
  expectPiecesInOrder(flat, five);
  std::string tenPercent = summarize(document, 10, true);
  expectPiecesInOrder(flat, tenPercent);
  // Hosts compare summaries byte for byte across builds: these bytes were
  // taken from the Linux build, and every build must give them.
  EXPECT_EQ(498u, five.size());
  EXPECT_EQ(2152839616u, fingerprint(five));
  EXPECT_EQ(five, summarize(document, 5, false));
}

TEST_F(SummaryEndToEnd, WideDotStyleCutsAtTheFullWidthStop) {
  std::string document = withWideDots(readSample("report.txt"));
  ASSERT_NE(std::string::npos, document.find("\xA3\xAE"));
  std::string summary = summarize(document, 5, false);
  expectPiecesInOrder(withoutLineBreaks(document), summary);
  EXPECT_EQ(std::string::npos, summary.find("\xA1\xA3"));
}

TEST_F(SummaryEndToEnd, StructuredDataChangesWhichSentencesWin) {
  std::string document = readSample("transit.txt");
  ASSERT_FALSE(document.empty());
  std::string flat = withoutLineBreaks(document);
  std::string plain = summarize(document, 1, false);
  expectPiecesInOrder(flat, plain);
  // Give the words of the document's last sentence a heavy weight: that
  // sentence now wins the one place.
  const std::string stop = "\xA1\xA3";  // 。
  size_t last = flat.rfind(stop, flat.size() - stop.size() - 1);
  ASSERT_NE(std::string::npos, last);
  std::string lastSentence = flat.substr(last + stop.size());
  ASSERT_NE(plain, lastSentence);
  EXPECT_EQ(lastSentence, summarize(document, 1, false, {{lastSentence, 100}}));
}

}  // namespace
