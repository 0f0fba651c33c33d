#include "words/keywords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dictionary_folder.h"
#include "words/idf_table_test_support.h"
#include "words/segmenter_seam.h"

namespace velmora {
namespace {

using testing::gbkOf;
using testing::TokenText;

// The method's weights in small numbers: IDF 1 to 10, unknown words 2.
const std::vector<testing::TableWord> kWords = {
    {"的", 0.5, true},    {"和", 1.0, true},       {"控制器", 9.0, false}, {"设计", 5.0, false},
    {"方法", 3.0, false}, {"平方和", 10.0, false}, {"优化", 6.0, false},   {"汤", 8.0, false},
    {"模型", 4.0, false}, {"系统", 4.0, false}};

// Sources given as lists of UTF-8 tokens; "|" is a comma, "." a full stop.
struct Text {
  std::vector<const char*> tokens;
  int32_t weight;
};

class KeywordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    initIdfTable(&table);
    ASSERT_EQ(kIdfLoaded, testing::parseBytes(testing::tableBytes(kWords, 2.0), heap, &table));
    work.reset(new KeywordWork);
    initKeywordWork(work.get());
  }
  void TearDown() override {
    releaseIdfTable(heap, &table);
    heapDestroy(heap);
  }

  // The keywords of `texts`, as UTF-8 "word:weight" strings, best first.
  std::vector<std::string> keywords(const std::vector<Text>& texts, int32_t k = 10) {
    std::vector<TokenText> cut;
    for (const Text& text : texts) {
      std::vector<std::string> tokens;
      for (const char* token : text.tokens) {
        tokens.push_back(std::string(token) == "|"   ? gbkOf("，")
                         : std::string(token) == "." ? gbkOf("。")
                                                     : gbkOf(token));
      }
      cut.push_back(testing::joinTokens(tokens));
    }
    std::vector<KeywordSource> sources;
    for (size_t i = 0; i < cut.size(); i++) {
      sources.push_back(KeywordSource{cut[i].text.c_str(), cut[i].text.size(), cut[i].ends.data(),
                                      static_cast<int32_t>(cut[i].ends.size()), texts[i].weight});
    }
    std::vector<Keyword> out(static_cast<size_t>(k));
    int32_t found = extractKeywords(sources.data(), static_cast<int32_t>(sources.size()), table,
                                    work.get(), out.data(), k);
    return named(out, found);
  }

  static std::vector<std::string> named(const std::vector<Keyword>& out, int32_t found) {
    std::vector<std::string> result;
    for (int32_t i = 0; i < found; i++) {
      std::string word(out[i].bytes, static_cast<size_t>(out[i].length));
      char weight[32];
      std::snprintf(weight, sizeof weight, ":%g", out[i].weight);
      result.push_back(utf8Of(word) + weight);
    }
    return result;
  }

  // Back to UTF-8 for readable failures: the table's words and a few more.
  static std::string utf8Of(const std::string& gbk) {
    static const char* const kKnown[] = {"控制器", "设计", "方法", "平方和", "优化", "汤",  "模型",
                                         "系统",   "补肾", "活血", "大",     "角度", "机动"};
    std::string rest = gbk, utf8;
    while (!rest.empty()) {
      bool matched = false;
      for (const char* known : kKnown) {
        std::string bytes = gbkOf(known);
        if (rest.compare(0, bytes.size(), bytes) == 0) {
          utf8 += known;
          rest.erase(0, bytes.size());
          matched = true;
          break;
        }
      }
      if (!matched) return utf8 + "?";
    }
    return utf8;
  }

  HeapHandle heap;
  IdfTable table;
  std::unique_ptr<KeywordWork> work;
};

// Occurrences times IDF; function words, punctuation and single characters
// are never keywords, and a merge that occurs once is none either.
TEST_F(KeywordsTest, RanksWordsByCountTimesIdf) {
  EXPECT_EQ((std::vector<std::string>{"设计:10", "控制器:9", "方法:3"}),
            keywords({{{"设计", "方法", ".", "设计", "的", "控制器", "和", "汤", "."}, 1}}));
}

TEST_F(KeywordsTest, MergesAdjacentWordsThatRecur) {
  struct Case {
    const char* name;
    std::vector<const char*> tokens;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // Parts that only occur inside the merge weigh half.
      {"recurring pair",
       {"平方和", "优化", ".", "平方和", "优化", "方法", "."},
       {"平方和优化:32", "平方和:10", "优化:6", "方法:3"}},
      // A part that also occurs alone keeps its whole weight.
      {"part also alone",
       {"平方和", "优化", ".", "平方和", "优化", ".", "优化", "."},
       {"平方和优化:32", "优化:18", "平方和:10"}},
      {"broken by a function word or punctuation",
       {"平方和", "的", "优化", ".", "平方和", "|", "优化", "."},
       {"平方和:20", "优化:12"}},
      // Single characters join merges but never stand alone; unknown words
      // take the table's unknown IDF.
      {"single character inside",
       {"补肾", "活血", "汤", ".", "补肾", "活血", "汤", "."},
       {"补肾活血汤:24", "活血汤:10", "补肾活血:4", "补肾:2", "活血:2"}},
      // At most three tokens merge: the four never come out together.
      {"four tokens",
       {"大", "角度", "机动", "控制器", ".", "大", "角度", "机动", "控制器", "."},
       {"角度机动控制器:26", "大角度机动:12", "机动控制器:11", "控制器:9", "大角度:4", "角度机动:4",
        "角度:2", "机动:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, keywords({{c.tokens, 1}}));
  }
}

TEST_F(KeywordsTest, TitleCountsWithItsWeight) {
  const std::vector<const char*> title = {"控制器", "设计"};
  const std::vector<const char*> document = {"系统", "模型", ".", "系统", "模型", ".", "设计", "."};
  struct Case {
    int32_t weight;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, {"系统模型:16", "设计:5", "系统:4", "模型:4"}},
      {3, {"控制器:27", "设计:20", "系统模型:16", "系统:4", "模型:4"}},
      {-5, {"系统模型:16", "系统:4", "模型:4"}},  // nothing at or below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(c.expected, keywords({{title, c.weight}, {document, 1}}));
  }
}

TEST_F(KeywordsTest, EqualWeightsKeepTheOrderOfFirstOccurrence) {
  EXPECT_EQ((std::vector<std::string>{"模型:4", "系统:4"}),
            keywords({{{"模型", "."}, 1}, {{"系统", ".", "模型"}, 0}, {{"系统", "."}, 1}}));
  EXPECT_EQ((std::vector<std::string>{"系统:4"}), keywords({{{"系统", ".", "模型", "."}, 1}}, 1));
}

// With tags, a token of a tag the filter leaves out is no content token: it
// is never a keyword and breaks merges.
TEST_F(KeywordsTest, AllowedTagsDecideTheContentTokens) {
  const char* const tokens[][2] = {{"平方和", "n"}, {"优化", "vn"}, {"。", "x"},   {"平方和", "n"},
                                   {"优化", "vn"},  {"设计", "v"},  {"方法", "n"}, {"。", "x"}};
  std::vector<std::string> parts;
  std::vector<PosTag> tags;
  for (const auto& token : tokens) {
    parts.push_back(gbkOf(token[0]));
    PosTag tag = {};
    std::snprintf(tag.name, sizeof tag.name, "%s", token[1]);
    tags.push_back(tag);
  }
  TokenText text = testing::joinTokens(parts);
  struct Case {
    const char* allow;
    bool withTags;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", true, {"平方和优化:32", "平方和:10", "优化:6", "设计:5", "方法:3"}},
      {"n,vn", false, {"平方和优化:32", "平方和:10", "优化:6", "设计:5", "方法:3"}},
      {"n,vn", true, {"平方和优化:32", "平方和:10", "优化:6", "方法:3"}},
      {"n", true, {"平方和:20", "方法:3"}},
      {"x", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.allow) + (c.withTags ? "" : ", no tags"));
    TagSet allow;
    ASSERT_TRUE(parseTagSet(c.allow, &allow));
    KeywordSource source{text.text.c_str(),
                         text.text.size(),
                         text.ends.data(),
                         static_cast<int32_t>(text.ends.size()),
                         1,
                         c.withTags ? tags.data() : nullptr};
    std::vector<Keyword> out(10);
    int32_t found = extractKeywords(&source, 1, table, work.get(), out.data(), 10, &allow);
    EXPECT_EQ(c.expected, named(out, found));
    if (found > 0 && c.withTags) {
      EXPECT_STREQ("n", out[0].tag->name);
    }
  }
}

TEST_F(KeywordsTest, ReportsAnUnloadedTableAndAcceptsNoRoom) {
  const std::vector<Text> document = {{{"系统", "."}, 1}};
  EXPECT_TRUE(keywords(document, 0).empty());
  IdfTable empty;
  initIdfTable(&empty);
  Keyword out[1];
  TokenText text = testing::joinTokens({gbkOf("系统")});
  KeywordSource source{text.text.c_str(), text.text.size(), text.ends.data(), 1, 1};
  EXPECT_EQ(-1, extractKeywords(&source, 1, empty, work.get(), out, 1));
  EXPECT_EQ(0, extractKeywords(nullptr, 0, table, work.get(), out, 1));
}

// Boundary lists as a damaged segmentation could give them: only tokens
// inside the text with bytes count.
TEST_F(KeywordsTest, SkipsTokensOutsideTheText) {
  std::string text = gbkOf("控制器设计控制器");
  // [0, 6) and [10, 16) are tokens; -3 and the token after it give no
  // bytes, [16, 40) lies past the text, and the 0 ends the list.
  const int32_t ends[] = {6, -3, 10, 16, 40, 0, 22};
  KeywordSource source{text.c_str(), text.size(), ends, 7, 1};
  Keyword out[4];
  int32_t found = extractKeywords(&source, 1, table, work.get(), out, 4);
  ASSERT_EQ(1, found);
  EXPECT_EQ(gbkOf("控制器"), std::string(out[0].bytes, out[0].length));
  EXPECT_DOUBLE_EQ(18.0, out[0].weight);
}

// More distinct tokens than the work table holds: the first ones count,
// and the next call starts clean.
TEST_F(KeywordsTest, AFullWorkTableDropsLaterCandidates) {
  std::string text;
  std::vector<int32_t> ends;
  for (int i = 0; i < kMaxKeywordCandidates + 500; i++) {
    // Distinct two-character words from the GBK rows 0xB0.. .
    text += static_cast<char>(0xB0 + i / 94 % 39);
    text += static_cast<char>(0xA1 + i % 94);
    text += static_cast<char>(0xB0 + i / (94 * 39) % 39);
    text += static_cast<char>(0xA1);
    ends.push_back(static_cast<int32_t>(text.size()));
    text += gbkOf("。");
    ends.push_back(static_cast<int32_t>(text.size()));
  }
  KeywordSource source{text.c_str(), text.size(), ends.data(), static_cast<int32_t>(ends.size()),
                       1};
  Keyword out[3];
  ASSERT_EQ(3, extractKeywords(&source, 1, table, work.get(), out, 3));
  EXPECT_EQ(0, out[0].order);
  EXPECT_EQ(work->candidateCount, kMaxKeywordCandidates);

  EXPECT_EQ((std::vector<std::string>{"设计:10", "控制器:9", "方法:3"}),
            keywords({{{"设计", "方法", ".", "设计", "的", "控制器", "."}, 1}}));
}

// The real segmentation and the built table, on text written for the test.
TEST(KeywordsEndToEndTest, FindsTheRecurringTermsOfAnAbstract) {
  char folder[kPathBufferSize];
  ASSERT_TRUE(dictionaryFolder(folder, sizeof folder, kNarrowPath));
  ASSERT_TRUE(loadDictionary(folder));
  HeapHandle heap = heapCreate();
  IdfTable table;
  initIdfTable(&table);
  ASSERT_EQ(kIdfLoaded, loadIdfTable(folder, heap, &table));

  const std::string title = gbkOf("基于平方和优化的控制器设计");
  const std::string document = gbkOf(
      "本文提出了一种基于平方和优化的控制器设计方法。我们用平方和优化减少了迭代次数，"
      "仿真结果表明，这种控制器具有较快的响应速度。");
  std::vector<std::vector<int32_t>> ends;
  for (const std::string* text : {&title, &document}) {
    std::vector<int32_t> boundaries(text->size() + 1, 0);
    std::vector<uint16_t> tags(text->size() + 1);
    fillTags(tags.data(), tags.size());
    ASSERT_TRUE(segmentText(Segmenter{nullptr, nullptr}, text->c_str(), boundaries.data(),
                            static_cast<int32_t>(boundaries.size()), tags.data()));
    ends.push_back(boundaries);
  }
  KeywordSource sources[] = {
      {title.c_str(), title.size(), ends[0].data(), static_cast<int32_t>(ends[0].size()), 3},
      {document.c_str(), document.size(), ends[1].data(), static_cast<int32_t>(ends[1].size()), 1}};
  std::unique_ptr<KeywordWork> work(new KeywordWork);
  initKeywordWork(work.get());
  Keyword out[3];
  ASSERT_EQ(3, extractKeywords(sources, 2, table, work.get(), out, 3));
  std::vector<std::string> top;
  for (const Keyword& keyword : out) top.emplace_back(keyword.bytes, keyword.length);
  EXPECT_EQ(gbkOf("平方和优化"), top[0]);
  EXPECT_EQ(gbkOf("控制器设计"), top[1]);
  releaseIdfTable(heap, &table);
  heapDestroy(heap);
}

}  // namespace
}  // namespace velmora
