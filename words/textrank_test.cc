#include "words/textrank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "words/idf_table_test_support.h"

namespace velmora {
namespace {

using testing::gbkOf;

// Function words of the table are never ranked; the other words' IDF plays
// no part in TextRank.
const std::vector<testing::TableWord> kWords = {
    {"的", 0.5, true}, {"我们", 1.0, true}, {"the", 1.0, true}, {"设计", 5.0, false}};

// A tagged text: UTF-8 "word/tag" tokens.
struct TaggedText {
  std::string text;
  std::vector<int32_t> ends;
  std::vector<PosTag> tags;
};

TaggedText tagged(const std::vector<const char*>& tokens) {
  TaggedText made;
  for (const char* token : tokens) {
    std::string item(token);
    size_t slash = item.rfind('/');
    made.text += gbkOf(item.substr(0, slash).c_str());
    made.ends.push_back(static_cast<int32_t>(made.text.size()));
    PosTag tag = {};
    std::string name = item.substr(slash + 1);
    std::memcpy(tag.name, name.data(), name.size());
    made.tags.push_back(tag);
  }
  return made;
}

// jieba's default filter.
const char kNouns[] = "ns,n,vn,v";

class TextRankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    initIdfTable(&table);
    ASSERT_EQ(kIdfLoaded, testing::parseBytes(testing::tableBytes(kWords, 2.0), heap, &table));
    work.reset(new TextRankWork);
    initTextRankWork(work.get());
  }
  void TearDown() override {
    releaseIdfTable(heap, &table);
    heapDestroy(heap);
  }

  // The ranked words of tagged texts (each with its weight), as GBK words
  // and weights, best first.
  std::vector<std::pair<std::string, double>> rank(
      const std::vector<std::pair<std::vector<const char*>, int32_t>>& texts, const char* allow,
      bool withTags = true, int32_t k = 20) {
    std::vector<TaggedText> cut;
    for (const auto& text : texts) cut.push_back(tagged(text.first));
    std::vector<KeywordSource> sources;
    for (size_t i = 0; i < cut.size(); i++) {
      sources.push_back(KeywordSource{cut[i].text.c_str(), cut[i].text.size(), cut[i].ends.data(),
                                      static_cast<int32_t>(cut[i].ends.size()), texts[i].second,
                                      withTags ? cut[i].tags.data() : nullptr});
    }
    TagSet set;
    EXPECT_TRUE(parseTagSet(allow, &set));
    std::vector<Keyword> out(static_cast<size_t>(k));
    int32_t found = textRankKeywords(sources.data(), static_cast<int32_t>(sources.size()), table,
                                     &set, work.get(), out.data(), k);
    std::vector<std::pair<std::string, double>> result;
    for (int32_t i = 0; i < found; i++) {
      result.emplace_back(std::string(out[i].bytes, static_cast<size_t>(out[i].length)),
                          out[i].weight);
    }
    return result;
  }

  HeapHandle heap;
  IdfTable table;
  std::unique_ptr<TextRankWork> work;
};

void expectRanks(const std::vector<std::pair<const char*, double>>& expected,
                 const std::vector<std::pair<std::string, double>>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(gbkOf(expected[i].first), got[i].first) << "rank " << i;
    EXPECT_NEAR(expected[i].second, got[i].second, 1e-12) << expected[i].first;
  }
}

// Small graphs whose ranks jieba.analyse.textrank gives for the same tagged
// tokens (withWeight=True): the window, the filter, loops, the update order
// and the order of equal scores.
TEST_F(TextRankTest, RanksSmallGraphsAsJiebaDoes) {
  struct Case {
    const char* name;
    std::vector<const char*> tokens;
    const char* allow;
    std::vector<std::pair<const char*, double>> expected;
  };
  const Case cases[] = {
      {"chain",
       {"设计/vn", "方法/n", "，/x", "设计/vn", "控制器/n", "模型/n", "。/x", "系统/n", "模型/n"},
       kNouns,
       {{"设计", 1.0},
        {"模型", 0.9941239609882334},
        {"控制器", 0.7523192676490578},
        {"系统", 0.5198723459998837},
        {"方法", 0.5166194269829736}}},
      {"star",
       {"模型/n", "系统/n", "，/x", "模型/n", "方法/n", "，/x", "模型/n", "优化/vn", "。/x",
        "平方和/n"},
       kNouns,
       {{"模型", 1.0},
        {"方法", 0.4325303166738289},
        {"优化", 0.3674370167158329},
        {"系统", 0.27528092918483515},
        {"平方和", 0.20698807166727382}}},
      // Words left out still take their place in the window; equal scores
      // keep the order in which the words entered the graph.
      {"filtered out",
       {"设计/vn", "我们/r", "方法/n", "快/a", "控制器/n", "很好/a", "模型/n"},
       kNouns,
       {{"方法", 1.0},
        {"控制器", 0.9969923395672126},
        {"设计", 0.6744357719372616},
        {"模型", 0.6744357719372616}}},
      {"four tokens apart",
       {"设计/vn", "a/x", "b/x", "c/x", "方法/n"},
       kNouns,
       {{"设计", 1.0}, {"方法", 0.9961264494011037}}},
      {"five tokens apart", {"设计/vn", "a/x", "b/x", "c/x", "d/x", "方法/n"}, kNouns, {}},
      // Updated in code point order: 系统 (U+7CFB) before 设计 (U+8BBE),
      // although GBK orders them the other way.
      {"update order",
       {"系统/n", "a/x", "b/x", "c/x", "设计/vn"},
       kNouns,
       {{"设计", 1.0}, {"系统", 0.9961264494011037}}},
      {"loop",
       {"设计/vn", "设计/vn", "方法/n"},
       kNouns,
       {{"设计", 1.0}, {"方法", 0.5142857142857142}}},
      {"other tags",
       {"设计/vn", "方法/n", "很好/a"},
       "n,vn,a",
       {{"设计", 1.0}, {"方法", 0.9966849915940917}, {"很好", 0.9929941828082526}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRanks(c.expected, rank({{c.tokens, 1}}, c.allow));
  }
}

// What a word is: 2 characters or more, no function word of the table (an
// ASCII stop word in any case), of an allowed tag; without a filter or
// without tags, any tag.
TEST_F(TextRankTest, KeepsOnlyWordsOfTwoCharactersThatAreNoFunctionWords) {
  // 设计, ab and 方法 are within one window.
  const std::vector<const char*> tokens = {"设计/vn", "的/uj",  "The/eng", "ab/eng",
                                           "方法/n",  "我们/r", "快/a"};
  struct Case {
    const char* name;
    const char* allow;
    bool withTags;
    std::vector<const char*> words;  // in graph order
  };
  const Case cases[] = {
      {"nouns", kNouns, true, {"设计", "方法"}},
      {"any tag", "", true, {"设计", "ab", "方法"}},
      {"no tags", kNouns, false, {"设计", "ab", "方法"}},
      {"function words stay out", "r,eng,n,vn", true, {"设计", "ab", "方法"}},
      {"letters alone", "eng", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = rank({{tokens, 1}}, c.allow, c.withTags);
    std::vector<std::string> words;
    for (const auto& word : got) words.push_back(word.first);
    std::vector<std::string> expected;
    for (const char* word : c.words) expected.push_back(gbkOf(word));
    std::sort(words.begin(), words.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, words);
  }
}

// A source of weight 2 counts its pairs twice, as the same text given twice
// would; sources never share a window.
TEST_F(TextRankTest, ASourcesWeightCountsItsPairs) {
  const std::vector<const char*> title = {"控制器/n", "设计/vn"};
  const std::vector<const char*> document = {"设计/vn", "方法/n", "。/x",   "模型/n",
                                             "系统/n",  "。/x",   "方法/n", "模型/n"};
  auto weighted = rank({{title, 2}, {document, 1}}, kNouns);
  auto repeated = rank({{title, 1}, {title, 1}, {document, 1}}, kNouns);
  ASSERT_EQ(5u, weighted.size());
  ASSERT_EQ(repeated.size(), weighted.size());
  for (size_t i = 0; i < weighted.size(); i++) {
    EXPECT_EQ(repeated[i].first, weighted[i].first);
    EXPECT_DOUBLE_EQ(repeated[i].second, weighted[i].second);
  }
  // Two texts of one word each: no pair across them.
  EXPECT_TRUE(rank({{{"设计/vn"}, 1}, {{"方法/n"}, 1}}, kNouns).empty());
}

TEST_F(TextRankTest, TakesTheBestKAndReportsAnUnloadedTable) {
  const std::vector<const char*> tokens = {"设计/vn", "方法/n", "，/x", "设计/vn", "控制器/n"};
  auto all = rank({{tokens, 1}}, kNouns);
  auto best = rank({{tokens, 1}}, kNouns, true, 2);
  ASSERT_EQ(3u, all.size());
  ASSERT_EQ(2u, best.size());
  EXPECT_EQ(all[0], best[0]);
  EXPECT_EQ(all[1], best[1]);
  EXPECT_TRUE(rank({{tokens, 1}}, kNouns, true, 0).empty());

  IdfTable empty;
  initIdfTable(&empty);
  TaggedText text = tagged(tokens);
  KeywordSource source{text.text.c_str(),
                       text.text.size(),
                       text.ends.data(),
                       static_cast<int32_t>(text.ends.size()),
                       1,
                       text.tags.data()};
  Keyword out[2];
  EXPECT_EQ(-1, textRankKeywords(&source, 1, empty, nullptr, work.get(), out, 2));
  EXPECT_EQ(2, textRankKeywords(&source, 1, table, nullptr, work.get(), out, 2));
  EXPECT_STREQ("vn", out[0].tag->name);
}

TEST(TagSetTest, ReadsJiebasTagLists) {
  struct Case {
    const char* text;
    bool valid;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {nullptr, true, {}},
      {"", true, {}},
      {" , ", true, {}},
      {"n,vn v", true, {"n", "vn", "v"}},
      {"\tns,,nrfg ", true, {"ns", "nrfg"}},
      {"abcdefg", true, {"abcdefg"}},
      {"abcdefgh", false, {}},
      {"n,\xC3\xA9", false, {}},
      {"n;\x01", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
    TagSet set;
    EXPECT_EQ(c.valid, parseTagSet(c.text, &set));
    std::vector<std::string> tags;
    for (int32_t i = 0; i < set.count; i++) tags.push_back(set.tags[i].name);
    EXPECT_EQ(c.tags, tags);
  }
  std::string many;
  for (int i = 0; i < kMaxAllowedTags; i++) many += "n ";
  TagSet set;
  EXPECT_TRUE(parseTagSet(many.c_str(), &set));
  EXPECT_FALSE(parseTagSet((many + "v").c_str(), &set));

  ASSERT_TRUE(parseTagSet("n,vn", &set));
  EXPECT_TRUE(tagAllowed(&set, PosTag{"vn"}));
  EXPECT_FALSE(tagAllowed(&set, PosTag{"v"}));
  EXPECT_FALSE(tagAllowed(&set, PosTag{""}));
  EXPECT_TRUE(tagAllowed(nullptr, PosTag{"x"}));
}

}  // namespace
}  // namespace velmora
