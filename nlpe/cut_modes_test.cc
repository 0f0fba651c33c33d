// Tests of NLPE_Cut (the default, search and full modes, offsets and tags),
// user tags, the in-memory user dictionary and word frequencies, through the
// exports. The expected cuts of whole sentences are jieba 0.42.1's own
// (lcut(cut_all=True), lcut_for_search, posseg.lcut), computed once with it.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "nlpe/nlpe.h"
#include "nlpe/nlpe_test_support.h"

namespace {

using nlpe_test::gbk;
using nlpe_test::systemDir;

constexpr int32_t kGuard = 0x5A5A5A5A;

struct Cut {
  int32_t count = 0;
  std::vector<NLPE_Token> tokens;
};

// NLPE_Cut with room for every token, checking what every caller relies
// on: each token lies inside the text and is not empty, and its tag is
// NUL-terminated ("" without tags).
Cut cutTokens(const std::string& text, int32_t mode, bool tags) {
  Cut c;
  c.count = NLPE_Cut(text.data(), static_cast<int32_t>(text.size()), mode, tags, nullptr, 0);
  if (c.count < 0) return c;
  c.tokens.resize(static_cast<size_t>(c.count));
  EXPECT_EQ(c.count, NLPE_Cut(text.data(), static_cast<int32_t>(text.size()), mode, tags,
                              c.tokens.data(), c.count));
  for (const NLPE_Token& t : c.tokens) {
    EXPECT_LE(0, t.start);
    EXPECT_LT(t.start, t.end);
    EXPECT_LE(t.end, static_cast<int32_t>(text.size()));
    EXPECT_NE(nullptr, memchr(t.tag, 0, sizeof t.tag));
    if (!tags) {
      EXPECT_STREQ("", t.tag);
    }
  }
  return c;
}

// The tokens as "word" or "word/tag", joined by '|'.
std::string cutText(const std::string& text, int32_t mode, bool tags) {
  Cut c = cutTokens(text, mode, tags);
  std::string out;
  for (const NLPE_Token& t : c.tokens) {
    if (!out.empty()) out += '|';
    out += text.substr(t.start, t.end - t.start);
    if (tags) out += std::string("/") + t.tag;
  }
  return out;
}

class CutModesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, nlpe::dictInit(systemDir().c_str())) << "dictionary in " << systemDir();
    NLPE_SetHmm(0);
  }
  void TearDown() override {
    NLPE_SetHmm(0);
    NLPE_SetLineReport(nullptr, nullptr);
    NLPE_ClearWords();
  }
};

struct ModeCase {
  const char* text;
  int32_t mode;
  bool tags;
  bool hmm;
  const char* expected;  // UTF-8, tokens joined by '|'
};

constexpr int32_t kDefault = NLPE_MODE_DEFAULT, kSearch = NLPE_MODE_SEARCH, kAll = NLPE_MODE_ALL;

TEST_F(CutModesTest, GivesJiebasCuts) {
  const ModeCase cases[] = {
      // jieba's own sentences, its outputs as they are.
      {"我来到北京清华大学", kAll, false, false, "我|来到|北京|清华|清华大学|华大|大学"},
      {"我来到北京清华大学", kSearch, false, false, "我|来到|北京|清华|华大|大学|清华大学"},
      {"我来到北京清华大学", kDefault, true, true, "我/r|来到/v|北京/ns|清华大学/nt"},
      {"他来到了网易杭研大厦", kSearch, false, true, "他|来到|了|网易|杭研|大厦"},
      {"他来到了网易杭研大厦", kSearch, false, false, "他|来到|了|网易|杭|研|大厦"},
      // the part-of-speech HMM cuts and tags what no word covers; without
      // the HMM each character keeps its dictionary tag
      {"他来到了网易杭研大厦", kDefault, true, true, "他/r|来到/v|了/ul|网易/n|杭/j|研/vn|大厦/n"},
      {"他来到了网易杭研大厦", kDefault, true, false,
       "他/r|来到/v|了/ul|网易/n|杭/nr|研/vn|大厦/n"},
      {"李小福是创新办主任也是云计算方面的专家", kDefault, true, true,
       "李小福/nr|是/v|创新/v|办/v|主任/b|也/d|是/v|云/n|计算/v|方面/n|的/uj|专家/n"},
      {"小明硕士毕业于中国科学院计算所，后在日本京都大学深造", kDefault, true, true,
       "小明/nr|硕士/n|毕业/n|于/p|中国科学院/nt|计算所/n|，/x|后在/t|日本京都大学/nt|深造/v"},
      {"小明硕士毕业于中国科学院计算所，后在日本京都大学深造", kAll, false, false,
       "小|明|硕士|毕业|于|中国|中国科学院|科学|科学院|学院|计算|计算所|，|后|在|日本|日本京都大学|"
       "京都|京都大学|大学|深造"},
      {"小明硕士毕业于中国科学院计算所，后在日本京都大学深造", kSearch, false, true,
       "小明|硕士|毕业|于|中国|科学|学院|科学院|中国科学院|计算|计算所|，|后|在|日本|京都|大学|"
       "日本京都大学|深造"},
      {"工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作", kAll, false,
       false,
       "工信处|处女|女干事|干事|每月|月经|经过|下属|科室|都|要|亲口|口交|交代|24|口交|交换|交换机|"
       "换机|等|技术|技术性|性器|器件|的|安装|安装工|装工|工作"},
      {"工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作", kSearch, false,
       false,
       "工信处|干事|女干事|每月|经过|下属|科室|都|要|亲口|交代|24|口|交换|换机|交换机|等|技术|"
       "技术性|器件|的|安装|工作"},
      // a single character beside digits is the part-of-speech HMM's, as in
      // jieba.posseg
      {"工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作", kDefault, true,
       true,
       "工信处/n|女干事/n|每月/r|经过/p|下属/v|科室/n|都/d|要/v|亲口/n|交代/n|24/m|口/n|交换机/n|"
       "等/u|技术性/n|器件/n|的/uj|安装/v|工作/vn"},
      {"中华人民共和国成立于1949年。", kAll, false, false,
       "中华|中华人民|中华人民共和国|华人|人民|人民共和国|共和|共和国|成立|立于|1949|年|。"},
      {"二○○○年十二月三十一日", kAll, false, false,
       "二|○○○|年|十二|十二月|二月|三十|三十一|三十一日|十一|十一日|一日"},
      // full mode outside Chinese: runs of letters and digits whole, a point
      // alone, other text up to a space as one token, CR LF as one
      {"我有abc123和3.5公里，v1.2.3 12!?", kAll, false, false,
       "我|有|abc123|和|3|.|5|公里|，|v1|.|2|.|3| |12|!?"},
      {"１９９７年，“今天”  好 。", kAll, false, false, "１９９７|年|，“|今天|”| | |好| |。"},
      {"甲\r\n乙", kAll, false, false, "甲|\r\n|乙"},
      // the default mode keeps this library's token rules; search adds the
      // 2- and 3-grams of longer words only
      {"中华人民共和国成立于1949年。", kSearch, false, false,
       "中华|华人|人民|共和|共和国|中华人民共和国|成立|于|1949年|。"},
      {"二○○○年十二月三十一日", kDefault, true, false, "二○○○年/m|十二月/m|三十一日/m"},
      // tags of tokens that are no words
      {"我有abc123和3.5公里，v1.2.3 12!?", kDefault, true, true,
       "我/r|有/v|abc123/eng|和/c|3.5/m|公里/q|，/x|v1.2.3/eng| /x|12/m|!/x|?/x"},
      {"１９９７年，ＡＢＣ　１２", kDefault, true, false,
       "１９９７年/m|，/x|ＡＢＣ/eng|　/x|１２/m"},
  };
  for (const ModeCase& c : cases) {
    NLPE_SetHmm(c.hmm);
    EXPECT_EQ(gbk(c.expected), cutText(gbk(c.text), c.mode, c.tags))
        << c.text << " mode " << c.mode << (c.tags ? " tags" : "") << (c.hmm ? " hmm" : "");
  }
}

// Without tags, and with them while the HMM is off, the default mode is
// HS_Word_Sect's cut: the same ends, each token starting where the one
// before ended.
TEST_F(CutModesTest, DefaultModeIsTheCutOfHsWordSect) {
  const std::string texts[] = {
      gbk("结论与讨论。我们在3.5公里外，他说：“今天天气很好。”"),
      gbk("中华人民共和国成立于1949年。２０００年１２月，ＡＢＣ１２３和abc123"),
      gbk("工信处女干事每月经过下属科室都要亲口交代24口交换机等技术性器件的安装工作"),
      gbk("這是一個繁體中文的句子，軟體和隨身碟。") + "\x80\xFF x\ty\r\n",
      gbk("二○○○年十二月三十一日，30萬噸"),
  };
  for (int hmm = 0; hmm < 2; hmm++) {
    NLPE_SetHmm(hmm);
    for (const std::string& text : texts) {
      std::vector<int32_t> ends(text.size() + 1, 0);
      std::vector<uint16_t> kinds(text.size() + 1, nlpe::kTagFill);
      ASSERT_EQ(1, nlpe::wordSect(text.c_str(), ends.data(), static_cast<int32_t>(ends.size()),
                                  kinds.data()));
      for (int tags = 0; tags < 2 - hmm; tags++) {
        Cut c = cutTokens(text, kDefault, tags);
        ASSERT_LT(0, c.count);
        int32_t start = 0;
        for (int32_t k = 0; k < c.count; k++) {
          EXPECT_EQ(start, c.tokens[k].start) << "token " << k;
          EXPECT_EQ(ends[k], c.tokens[k].end) << "token " << k << (tags ? " tags" : "");
          start = c.tokens[k].end;
        }
        EXPECT_EQ(0, ends[c.count]) << "HS_Word_Sect has more tokens";
        EXPECT_EQ(static_cast<int32_t>(text.size()), start);
      }
    }
  }
}

// Search and full mode tokens overlap: the n-grams of a word lie inside it
// and come before it; full mode gives every word starting at a position.
TEST_F(CutModesTest, OverlappingTokensHaveTheirOwnOffsets) {
  const std::string text = gbk("他毕业于中国科学院");
  Cut c = cutTokens(text, kSearch, true);
  const std::string expected[] = {"他/r",   "毕业/n", "于/p",     "中国/ns",
                                  "科学/n", "学院/n", "科学院/n", "中国科学院/nt"};
  ASSERT_EQ(8, c.count);
  for (int k = 0; k < 8; k++) {
    const NLPE_Token& t = c.tokens[k];
    EXPECT_EQ(gbk(expected[k]), text.substr(t.start, t.end - t.start) + "/" + t.tag);
  }
  const NLPE_Token& word = c.tokens[7];
  for (int k = 3; k < 7; k++) {
    EXPECT_LE(word.start, c.tokens[k].start);
    EXPECT_GE(word.end, c.tokens[k].end);
  }
  EXPECT_EQ(gbk("他|毕业|于|中国|中国科学院|科学|科学院|学院"), cutText(text, kAll, false));
}

TEST_F(CutModesTest, TagsDictionaryWords) {
  struct TagCase {
    const char* word;
    const char* tag;
  } cases[] = {{"北京", "ns"}, {"清华大学", "nt"}, {"来到", "v"}, {"的", "uj"}, {"今天", "t"}};
  for (const TagCase& c : cases) {
    EXPECT_EQ(gbk(c.word) + "/" + c.tag, cutText(gbk(c.word), kDefault, true)) << c.word;
  }
  // A character no dictionary lists (one of the user-defined area) is "x".
  EXPECT_EQ("\xAA\xA1/x", cutText("\xAA\xA1", kDefault, true));
}

TEST_F(CutModesTest, UserTagsReplaceTheDictionarys) {
  const std::string text = gbk("李小福在北京研究云计算");
  EXPECT_EQ(gbk("李/nr|小/a|福/ns|在/p|北京/ns|研究/vn|云/ns|计算/v"),
            cutText(text, kDefault, true));
  ASSERT_EQ(1, NLPE_AddWordTagged("云计算", NLPE_ENCODING_UTF8, -1, "nz"));
  ASSERT_EQ(1, NLPE_AddWordTagged("北京", NLPE_ENCODING_UTF8, -1, "nt"));
  // A later entry without a tag keeps the word's tag, as in jieba.
  ASSERT_EQ(1, NLPE_AddWordTagged("北京", NLPE_ENCODING_UTF8, -1, ""));
  ASSERT_EQ(1, NLPE_AddWord("李小福", NLPE_ENCODING_UTF8, -1));
  EXPECT_EQ(gbk("李小福/x|在/p|北京/nt|研究/vn|云计算/nz"), cutText(text, kDefault, true));
  // In search mode the word's 2-grams get their own tags.
  EXPECT_EQ(gbk("计算/v|云计算/nz"), cutText(gbk("云计算"), kSearch, true));

  // A user dictionary's third column, read from memory.
  std::vector<std::string> skipped;
  NLPE_SetLineReport(
      [](void* context, const char* file, int32_t line, const char* reason) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            std::string(file) + ":" + std::to_string(line) + ": " + reason);
      },
      &skipped);
  const std::string data = gbk("李小福 2 nr\n创新办 3 i\n\n云计算 5 abcdefgh\n");
  EXPECT_EQ(2, NLPE_LoadUserDictData(data.data(), static_cast<int64_t>(data.size()), "memory"));
  ASSERT_EQ(1u, skipped.size());
  EXPECT_EQ("memory:4: the tag is longer than 7 letters", skipped[0]);
  EXPECT_EQ(gbk("李小福/nr|是/v|创新办/i"), cutText(gbk("李小福是创新办"), kDefault, true));

  NLPE_ClearWords();
  EXPECT_EQ(gbk("李/nr|小/a|福/ns|在/p|北京/ns|研究/vn|云/ns|计算/v"),
            cutText(text, kDefault, true));
}

TEST_F(CutModesTest, RefusesUnusableTagsAndData) {
  for (const char* tag : {"abcdefgh", "n1", "n-r", " n"}) {
    EXPECT_EQ(0, NLPE_AddWordTagged("云计算", NLPE_ENCODING_UTF8, -1, tag)) << tag;
    EXPECT_EQ(NLPE_ERROR_BAD_ARGUMENT, NLPE_LastError()) << tag;
  }
  EXPECT_EQ(0, NLPE_AddWordTagged("abc", NLPE_ENCODING_UTF8, -1, "n"));
  EXPECT_EQ(NLPE_ERROR_BAD_WORD, NLPE_LastError());
  EXPECT_EQ(-1, NLPE_LoadUserDictData(nullptr, 4, "x"));
  EXPECT_EQ(NLPE_ERROR_BAD_ARGUMENT, NLPE_LastError());
  EXPECT_EQ(-1, NLPE_LoadUserDictData("a", -1, "x"));
  EXPECT_EQ(NLPE_ERROR_BAD_ARGUMENT, NLPE_LastError());
  EXPECT_EQ(-1, NLPE_LoadUserDictData("a", (int64_t(64) << 20) + 1, "x"));
  EXPECT_EQ(NLPE_ERROR_TOO_LARGE, NLPE_LastError());
  EXPECT_EQ(0, NLPE_LoadUserDictData(nullptr, 0, nullptr));
  EXPECT_EQ(NLPE_OK, NLPE_LastError());
}

TEST_F(CutModesTest, GivesFrequenciesAsTheCutUsesThem) {
  // jieba's dict.txt: 中国 129470, and its total.
  EXPECT_EQ(129470, NLPE_WordFrequency("中国", NLPE_ENCODING_UTF8));
  EXPECT_EQ(129470, NLPE_WordFrequency(gbk("中国").c_str(), NLPE_ENCODING_GBK));
  EXPECT_EQ(60101967, NLPE_TotalFrequency());
  EXPECT_EQ(0, NLPE_WordFrequency("云计算", NLPE_ENCODING_UTF8));
  EXPECT_EQ(0, NLPE_WordFrequency("abc", NLPE_ENCODING_UTF8));
  EXPECT_EQ(0, NLPE_WordFrequency(nullptr, NLPE_ENCODING_UTF8));
  EXPECT_EQ(0, NLPE_WordFrequency("中国", 7));
  ASSERT_EQ(1, NLPE_AddWord("云计算", NLPE_ENCODING_UTF8, 5000));
  EXPECT_EQ(5000, NLPE_WordFrequency("云计算", NLPE_ENCODING_UTF8));
  ASSERT_EQ(1, NLPE_AddWord("中国", NLPE_ENCODING_UTF8, 0));
  EXPECT_EQ(0, NLPE_WordFrequency("中国", NLPE_ENCODING_UTF8));
  EXPECT_EQ(60101967, NLPE_TotalFrequency()) << "user words leave the total alone";
}

// A result larger than the array: the count of the whole result comes back
// and only `capacity` tokens are written, the first ones of the whole.
TEST_F(CutModesTest, CapacitySmallerThanTheResult) {
  const std::string text = gbk("我来到北京清华大学");
  for (int32_t mode : {kDefault, kSearch, kAll}) {
    Cut whole = cutTokens(text, mode, true);
    ASSERT_GT(whole.count, 3);
    NLPE_Token tokens[6];
    memset(tokens, 0x5A, sizeof tokens);
    EXPECT_EQ(whole.count, NLPE_Cut(text.c_str(), -1, mode, 1, tokens, 3)) << mode;
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(whole.tokens[k].start, tokens[k].start);
      EXPECT_EQ(whole.tokens[k].end, tokens[k].end);
      EXPECT_STREQ(whole.tokens[k].tag, tokens[k].tag);
    }
    for (int k = 3; k < 6; k++) {
      EXPECT_EQ(kGuard, tokens[k].start) << "token " << k << " written past capacity";
    }
    EXPECT_EQ(whole.count, NLPE_Cut(text.c_str(), -1, mode, 1, nullptr, 0));
  }
}

TEST_F(CutModesTest, RefusesBadArguments) {
  NLPE_Token tokens[4];
  struct Bad {
    const char* what;
    const char* text;
    int32_t mode;
    NLPE_Token* tokens;
    int32_t capacity;
  } cases[] = {
      {"no text", nullptr, kDefault, tokens, 4},
      {"unknown mode", "ab", 3, tokens, 4},
      {"negative mode", "ab", -1, tokens, 4},
      {"negative capacity", "ab", kDefault, tokens, -1},
      {"no array with room", "ab", kDefault, nullptr, 4},
  };
  for (const Bad& b : cases) {
    EXPECT_EQ(-1, NLPE_Cut(b.text, -1, b.mode, 0, b.tokens, b.capacity)) << b.what;
    EXPECT_EQ(NLPE_ERROR_BAD_ARGUMENT, NLPE_LastError()) << b.what;
  }
  EXPECT_EQ(3, NLPE_Cut("a bcd", 3, kDefault, 0, tokens, 4)) << "length counts, not the NUL";
  EXPECT_EQ(NLPE_OK, NLPE_LastError());
  EXPECT_EQ(0, NLPE_Cut("", -1, kAll, 1, tokens, 4));
}

// A NUL inside `length` bytes is a token of its own; the text around it is
// cut as usual, in every mode.
TEST_F(CutModesTest, NulInsideTheTextIsAToken) {
  const std::string text = gbk("北京") + std::string(1, '\0') + gbk("大学");
  for (int32_t mode : {kDefault, kSearch, kAll}) {
    Cut c = cutTokens(text, mode, true);
    ASSERT_EQ(3, c.count) << mode;
    EXPECT_EQ(4, c.tokens[1].start);
    EXPECT_EQ(5, c.tokens[1].end);
    EXPECT_STREQ("x", c.tokens[1].tag);
    EXPECT_EQ(5, c.tokens[2].start);
    EXPECT_STREQ("n", c.tokens[2].tag);
  }
}

}  // namespace
