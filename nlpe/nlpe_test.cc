// Tests of the NLPE segmenter through its two exports: the token rules,
// the entry limits, bad arguments, damaged dictionary files and the user
// dictionary. Chinese text is written in UTF-8 and converted to GBK at run
// time; bytes that are not GBK text are written as escapes.
#include "nlpe/nlpe.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nlpe/checksum.h"
#include "nlpe/dictionary_check.h"
#include "nlpe/gbk_utf8.h"
#include "nlpe/nlpe_test_support.h"
#include "platform/dictionary_folder.h"
#include "tests/environment.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Tag values documented in nlpe.h.
constexpr uint16_t kWord = 1, kAlnum = 2, kPunct = 3, kOther = 4;
constexpr int32_t kSentinel = 0x5A5A5A5A;

using nlpe_test::gbk;
using nlpe_test::systemDir;

int32_t init(const std::string& folder) { return nlpe::dictInit(folder.c_str()); }

struct Result {
  int32_t rc = 0;
  std::vector<std::string> tokens;
  std::vector<uint16_t> tags;
};

// Cuts `text` with room for `entries` entries (default: length + 1, as for
// documents) and checks what every caller relies on: ends strictly
// increasing and inside the text, nothing written past `entries`, and the
// whole text covered when there was room.
Result cut(const std::string& text, int32_t entries = -1) {
  if (entries < 0) entries = static_cast<int32_t>(text.size()) + 1;
  std::vector<int32_t> ends(entries + 4, 0);
  std::vector<uint16_t> tags(entries + 4, 0);
  for (size_t k = entries; k < ends.size(); k++) {
    ends[k] = kSentinel;
    tags[k] = 0x5A5A;
  }
  Result r;
  r.rc = nlpe::wordSect(text.c_str(), ends.data(), entries, tags.data());
  for (size_t k = entries; k < ends.size(); k++) {
    EXPECT_EQ(kSentinel, ends[k]) << "entry " << k << " written past entryCount";
    EXPECT_EQ(0x5A5A, tags[k]) << "tag " << k << " written past entryCount";
  }
  int32_t start = 0;
  int32_t k = 0;
  for (; k < entries && ends[k] != 0; k++) {
    EXPECT_GT(ends[k], start) << "entry " << k;
    EXPECT_LE(ends[k], static_cast<int32_t>(text.size())) << "entry " << k;
    if (ends[k] <= start || ends[k] > static_cast<int32_t>(text.size())) break;
    r.tokens.push_back(text.substr(start, ends[k] - start));
    r.tags.push_back(tags[k]);
    start = ends[k];
  }
  if (r.rc == 1 && k < entries) {
    EXPECT_EQ(static_cast<int32_t>(text.size()), start);
  }
  return r;
}

class NlpeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, init(systemDir())) << "dictionary in " << systemDir(); }
};

struct CutCase {
  std::string text;
  std::vector<std::string> tokens;
};

// The token rules, one row per rule; the first rows are the probe strings.
TEST_F(NlpeTest, CutsByTokenRules) {
  const CutCase cases[] = {
      // dictionary words
      {gbk("结论与讨论"), {gbk("结论"), gbk("与"), gbk("讨论")}},
      // the decimal point stays in the number
      {gbk("我们在3.5公里外"), {gbk("我们"), gbk("在"), "3.5", gbk("公里"), gbk("外")}},
      // full-width punctuation
      {gbk("他说：“今天天气很好。”"),
       {gbk("他"), gbk("说"), gbk("："), gbk("“"), gbk("今天天气"), gbk("很"), gbk("好"), gbk("。"),
        gbk("”")}},
      // each run of letters and digits is one token
      {gbk("ＡＢＣ１２３和abc123"), {gbk("ＡＢＣ１２３"), gbk("和"), "abc123"}},
      // the year unit joins the number, not the stop
      {gbk("中华人民共和国成立于1949年。"),
       {gbk("中华人民共和国"), gbk("成立"), gbk("于"), gbk("1949年"), gbk("。")}},
      // ASCII: a full stop after a number or a letter is its own token
      {"x 3.5. v1.2.3 1..2 a.b",
       {"x", " ", "3.5", ".", " ", "v1.2.3", " ", "1", ".", ".", "2", " ", "a", ".", "b"}},
      {"12!?", {"12", "!", "?"}},
      // full-width 3.5 then the ideographic full stop; 3 and full stop at the end
      {gbk("３．５。"), {gbk("３．５"), gbk("。")}},
      {gbk("３．"), {gbk("３"), gbk("．")}},
      // the full-width point joins digits only
      {gbk("Ａ．５"), {gbk("Ａ"), gbk("．"), gbk("５")}},
      // an ASCII point between full-width digits
      {gbk("１.５"), {gbk("１.５")}},
      // ASCII and full-width digits are separate runs
      {gbk("12１２"), {"12", gbk("１２")}},
      // ideographic space (U+3000), tab, CR, LF, full-width ! and ?
      {gbk("中\u3000文\t\r\n！？"),
       {gbk("中"), gbk("\u3000"), gbk("文"), "\t", "\r", "\n", gbk("！"), gbk("？")}},
      // a unit that starts a word stays in it
      {gbk("5月份"), {"5", gbk("月份")}},
      {gbk("30万吨"), {"30", gbk("万吨")}},
      {gbk("30分钟"), {"30", gbk("分钟")}},
      // a run of Chinese numerals (circle zeros included) with its date unit
      // is one word
      {gbk("二○○○年十二月"), {gbk("二○○○年"), gbk("十二月")}},
      // Greek letters (symbols row): one token each
      {gbk("αβ"), {gbk("α"), gbk("β")}},
  };
  for (const CutCase& c : cases) {
    Result r = cut(c.text);
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ(c.tokens, r.tokens) << "text: " << c.text;
  }
}

TEST_F(NlpeTest, InvalidGbkBytesStandAlone) {
  const CutCase cases[] = {
      {"a\x80"
       "b",
       {"a", "\x80", "b"}},
      {"\xFF\xFF", {"\xFF", "\xFF"}},
      {"\x81 ", {"\x81", " "}},                         // lead byte before a space
      {"\xD6\xD0\x81", {"\xD6\xD0", "\x81"}},           // zhong, then a lead byte before the NUL
      {"\xA1", {"\xA1"}},                               // lone lead byte
      {"\x81\x7F\xD6\xD0", {"\x81\x7F", "\xD6\xD0"}},   // trail 0x7F: a pair, never in a word
      {"\x81\x30\xD6\xD0", {"\x81", "0", "\xD6\xD0"}},  // GB18030-style four-byte start
  };
  for (const CutCase& c : cases) {
    Result r = cut(c.text);
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ(c.tokens, r.tokens) << "text: " << c.text;
  }
}

TEST_F(NlpeTest, TagsClassifyTokens) {
  // word, number, full-width comma, letter, ideographic space, invalid byte,
  // full stop, Greek letter
  Result r = cut(gbk("中文3.5，x\u3000") + "\x80" + gbk(".α"));
  EXPECT_EQ(1, r.rc);
  EXPECT_EQ((std::vector<uint16_t>{kWord, kAlnum, kPunct, kAlnum, kOther, kOther, kPunct, kOther}),
            r.tags);
}

TEST_F(NlpeTest, StopsAtEntryCount) {
  // four tokens
  const std::string text = gbk("结论与讨论,");
  Result r = cut(text, 2);
  EXPECT_EQ(1, r.rc);
  EXPECT_EQ((std::vector<std::string>{gbk("结论"), gbk("与")}), r.tokens);
  r = cut(text, 1);
  EXPECT_EQ((std::vector<std::string>{gbk("结论")}), r.tokens);
  // Structured data passes the length: one entry per byte is always enough.
  r = cut("a,b;c", 5);
  EXPECT_EQ((std::vector<std::string>{"a", ",", "b", ";", "c"}), r.tokens);
  // A number that fills the last entry still takes its unit (year).
  r = cut(gbk("1949年。"), 1);
  EXPECT_EQ((std::vector<std::string>{gbk("1949年")}), r.tokens);
}

// Whatever entryCount cuts the list, what is written is the start of the
// full list: a number dropped for want of room hands its unit to no one.
TEST_F(NlpeTest, ShortListIsAPrefixOfTheFullList) {
  const std::string texts[] = {
      gbk("。9１日"), gbk("a9１日钟"), gbk("１1年a"), gbk("1949年。"), gbk("我们在3.5万公里"),
  };
  for (const std::string& text : texts) {
    const std::vector<std::string> full = cut(text).tokens;
    for (int32_t entries = 1; entries <= static_cast<int32_t>(full.size()); entries++) {
      Result r = cut(text, entries);
      EXPECT_EQ(1, r.rc);
      EXPECT_EQ(std::vector<std::string>(full.begin(), full.begin() + entries), r.tokens)
          << "text: " << text << ", entries: " << entries;
    }
  }
}

TEST_F(NlpeTest, RejectsUnusableArguments) {
  int32_t ends[8] = {0};
  uint16_t tags[8] = {0};
  EXPECT_EQ(0, nlpe::wordSect(nullptr, ends, 8, tags));
  EXPECT_EQ(0, nlpe::wordSect("ab", nullptr, 8, tags));
  EXPECT_EQ(0, nlpe::wordSect("ab", ends, 8, nullptr));
  EXPECT_EQ(0, nlpe::wordSect("ab", ends, 0, tags));
  EXPECT_EQ(0, nlpe::wordSect("ab", ends, -3, tags));
  for (int32_t e : ends) EXPECT_EQ(0, e);
  Result r = cut("");
  EXPECT_EQ(1, r.rc);
  EXPECT_TRUE(r.tokens.empty());
}

// Traditional text finds the dictionary's words through their simplified
// forms, keeping its own bytes; Taiwan phrasings are words there but not in
// simplified text, which cuts the same with folding off.
TEST_F(NlpeTest, TraditionalTextIsLookedUpFolded) {
  const CutCase cases[] = {
      {gbk("這個國家的經濟發展很快"),
       {gbk("這個"), gbk("國家"), gbk("的"), gbk("經濟"), gbk("發展"), gbk("很快")}},
      {gbk("我把檔案存到隨身碟"),
       {gbk("我"), gbk("把"), gbk("檔案"), gbk("存"), gbk("到"), gbk("隨身碟")}},
      // in a run that folds, ten thousand and 10^8 always scale the number
      {gbk("30萬噸"), {gbk("30萬"), gbk("噸")}},
      {gbk("3億萬人"), {gbk("3億萬"), gbk("人")}},
      {gbk("我把档案存到随身碟"),
       {gbk("我"), gbk("把"), gbk("档案"), gbk("存"), gbk("到"), gbk("随身"), gbk("碟")}},
      // jieba's word in a character that folds is found in its folded form
      {gbk("乾隆皇帝"), {gbk("乾隆皇帝")}},
  };
  for (const CutCase& c : cases) EXPECT_EQ(c.tokens, cut(c.text).tokens) << c.text;

  const std::string traditional = gbk("這個國家的經濟發展很快");
  const std::string simplified = gbk("这个国家的经济发展很快");
  EXPECT_EQ(1, NLPE_SetFolding(0));
  EXPECT_LT(6u, cut(traditional).tokens.size());
  EXPECT_EQ(6u, cut(simplified).tokens.size());
  ASSERT_EQ(1, init(systemDir()));  // the switch outlives a reload
  EXPECT_LT(6u, cut(traditional).tokens.size());
  EXPECT_EQ(0, NLPE_SetFolding(1));
  EXPECT_EQ(6u, cut(traditional).tokens.size());
}

// Long runs grow the reusable buffers; the cut must still cover the text.
TEST_F(NlpeTest, CutsLongRuns) {
  std::string chinese, mixed;
  const std::string words = gbk("结论与讨论"), mixedUnit = gbk("ab1.2。") + "\x80" + gbk("中");
  for (int k = 0; k < 20000; k++) chinese += words;
  for (int k = 0; k < 20000; k++) mixed += mixedUnit;
  Result r = cut(chinese);
  EXPECT_EQ(60000u, r.tokens.size());
  r = cut(mixed);
  EXPECT_EQ(80000u, r.tokens.size());  // ab1.2, full stop, 0x80, zhong
  r = cut(std::string(100000, '7'));
  EXPECT_EQ(1u, r.tokens.size());
}

// Dictionary folders written by the tests: copies of the real one, damaged
// or given a user dictionary.
class DictFileTest : public NlpeTest {
 protected:
  void SetUp() override {
    NlpeTest::SetUp();
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    folder = std::make_unique<velmora::TempFolder>(std::string("nlpe_test_") + info->name());
    dir = folder->path();
    ASSERT_FALSE(dir.empty());
    std::ifstream in(fs::path(systemDir()) / "nlpe.dict", std::ios::binary);
    dictBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(dictBytes.size(), 64u);
  }
  void TearDown() override {
    init(systemDir());
    folder.reset();
  }
  // Writes a new file and renames it over the old one, as installers do:
  // the loaded dictionary maps the old file, which must not change under it.
  void write(const char* name, const std::string& bytes) {
    const fs::path fresh = dir / (std::string(name) + ".new");
    {
      std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::error_code ec;
    fs::rename(fresh, dir / name, ec);
    ASSERT_FALSE(ec) << name << ": " << ec.message();
  }
  std::string dirString() const { return dir.string(); }

  std::unique_ptr<velmora::TempFolder> folder;
  fs::path dir;
  std::string dictBytes;
};

uint32_t getU32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; k--) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

void putU32(std::string* s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) (*s)[at + k] = static_cast<char>(v >> (8 * k));
}

// Recomputes the checksum, so that only the structural checks can object.
void reseal(std::string* s) {
  putU32(s, 28,
         nlpe::fileChecksum(reinterpret_cast<const unsigned char*>(s->data()), s->size(), 28));
}

size_t align64(size_t offset) { return (offset + 63) / 64 * 64; }

// A sound dictionary of the previous format (version 2, read into memory
// and indexed at load): one empty node per trie, zero HMM log
// probabilities, no fold, and that format's checksum.
std::string previousFormatFile() {
  const size_t chars = 126 * 191;
  std::string body;
  auto u32 = [&](uint32_t v) {
    std::string b(4, '\0');
    putU32(&b, 0, v);
    body += b;
  };
  auto emptyTrie = [&] {
    for (size_t c = 0; c < chars; c++) u32(0);  // root
    u32(0), u32(0), u32(0x3F800000u);           // node 0: no word
  };
  emptyTrie();
  for (size_t k = 0; k < 4 + 16 + 4 * chars; k++) u32(0);                          // HMM
  for (size_t c = 0; c < chars; c += 2) u32(uint32_t(c) | uint32_t(c + 1) << 16);  // fold
  emptyTrie();
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i + 4 <= body.size(); i += 4) {
    a += getU32(body, i);
    b += a;
  }
  std::string file(64, '\0');
  file.replace(0, 8, "NLPEDICT");
  const uint32_t header[] = {2, 64, uint32_t(chars), 1, uint32_t(64 + body.size()), a ^ (b << 1)};
  for (size_t k = 0; k < 6; k++) putU32(&file, 8 + 4 * k, header[k]);
  const double logTotal = 17.9;
  memcpy(&file[32], &logTotal, sizeof logTotal);
  putU32(&file, 44, 1);  // regional nodes
  return file + body;
}

TEST_F(DictFileTest, RejectsMissingAndDamagedFiles) {
  EXPECT_EQ(0, init(dirString()));  // folder without nlpe.dict
  int32_t ends[4] = {0};
  uint16_t tags[4] = {0};
  // A failed reload keeps the dictionary loaded before.
  EXPECT_EQ(1, nlpe::wordSect("ab", ends, 4, tags));
  EXPECT_EQ(2, ends[0]);
  EXPECT_EQ(0, init((dir / "absent").string()));
  EXPECT_EQ(0, nlpe::dictInit(nullptr));

  // The main trie's tables: root, nodes, root nodes, child buckets.
  const size_t kChars = 126 * 191;
  const uint32_t nodeCount = getU32(dictBytes, 20);
  const size_t kRoot = 64, kNodes = align64(kRoot + 4 * kChars);
  const size_t kRootNodes = align64(kNodes + 12 * size_t(nodeCount));
  const size_t kBuckets = align64(kRootNodes + 12 * kChars);
  const uint32_t bucketCount = getU32(dictBytes, 48);
  // A used slot of the index: the first bucket whose first slot holds a child.
  size_t usedSlot = kBuckets;
  while ((getU32(dictBytes, usedSlot) & 0x7FFFFFFFu) == 0) usedSlot += 64;
  const std::vector<std::pair<const char*, std::function<void(std::string*)>>> damage = {
      {"empty", [](std::string* s) { s->clear(); }},
      {"header only", [](std::string* s) { s->resize(64); }},
      {"truncated", [](std::string* s) { s->resize(s->size() - 4); }},
      {"extra byte", [](std::string* s) { s->push_back('\0'); }},
      {"magic", [](std::string* s) { (*s)[0] = 'X'; }},
      {"a file of the previous format", [](std::string* s) { *s = previousFormatFile(); }},
      {"a later format", [](std::string* s) { putU32(s, 8, 5); }},
      {"node count", [](std::string* s) { putU32(s, 20, 0xFFFFFFF0u); }},
      {"bucket count not a power of two", [](std::string* s) { putU32(s, 48, 3); }},
      {"flipped byte", [](std::string* s) { (*s)[s->size() / 2] ^= 0x10; }},
      {"the frequency total (a header field only the checksum covers)",
       [](std::string* s) { (*s)[33] ^= 0x01; }},
      {"root past nodes",
       [&](std::string* s) {
         putU32(s, kRoot + 4 * 100, nodeCount);
         reseal(s);
       }},
      {"children past nodes",
       [&](std::string* s) {
         putU32(s, kNodes + 12 * 1, nodeCount - 1);  // node 1: first child,
         (*s)[kNodes + 12 * 1 + 4] = 5;              // five children
         reseal(s);
       }},
      {"children before parent",
       [&](std::string* s) {
         putU32(s, kNodes + 12 * 2, 1);
         (*s)[kNodes + 12 * 2 + 4] = 1;  // one child
         reseal(s);
       }},
      {"code out of range",
       [&](std::string* s) {
         (*s)[kNodes + 12 * 3 + 6] = static_cast<char>(0xFF);
         (*s)[kNodes + 12 * 3 + 7] = static_cast<char>(0xFF);
         reseal(s);
       }},
      {"probability not a number",
       [&](std::string* s) {
         putU32(s, kNodes + 12 * 4 + 8, 0x7FC00000u);
         reseal(s);
       }},
      {"a root node unlike its node",
       [&](std::string* s) {
         size_t c = 0;
         while (getU32(*s, kRoot + 4 * c) == 0) c++;
         putU32(s, kRootNodes + 12 * c + 8, 0x3F800000u ^ 1);  // logp near 1: no word
         reseal(s);
       }},
      {"an indexed child past the nodes",
       [&](std::string* s) {
         putU32(s, usedSlot + 32, nodeCount - 1);  // slot 0: first child
         (*s)[usedSlot + 24] = 5;                  // slot 0: five children
         reseal(s);
       }},
      {"every bucket full (a probe would never end)",
       [&](std::string* s) {
         for (uint32_t b = 0; b < bucketCount; b++) {
           const size_t at = kBuckets + 64 * size_t(b);
           putU32(s, at, getU32(*s, at) | 0x80000000u);
         }
         reseal(s);
       }},
  };
  for (const auto& d : damage) {
    std::string bytes = dictBytes;
    d.second(&bytes);
    write("nlpe.dict", bytes);
    EXPECT_EQ(0, init(dirString())) << d.first;
    EXPECT_EQ(NLPE_ERROR_DAMAGED, NLPE_LastError()) << d.first;
  }
  write("nlpe.dict", dictBytes);
  EXPECT_EQ(1, init(dirString())) << "the undamaged copy";
  EXPECT_EQ(1, init(dirString() + "/")) << "trailing separator";
}

// Where the tags and the part-of-speech HMM lie in nlpe.dict, from its
// header's counts (the layout of dictionary.h).
struct TagSections {
  size_t tagNames, mainTags, regionalTags, posCounts, stateTag, statePos, start, predFirst,
      predFrom, predLogp, emitFirst, emitState, emitLogp, end;
  uint32_t tags, states, trans, emits;
};

TagSections tagSectionsOf(const std::string& s) {
  const size_t kChars = 126 * 191;
  const size_t nodes = getU32(s, 20), regional = getU32(s, 44);
  TagSections x;
  size_t at = align64(align64(align64(64 + 4 * kChars) + 12 * nodes) + 12 * kChars);
  at += 64 * size_t(getU32(s, 48));                            // the main trie's end
  at = align64(align64(align64(at) + 16 + 64) + 16 * kChars);  // the HMM's, then the fold
  at = align64(align64(align64(at + 2 * kChars) + 4 * kChars) + 12 * regional);
  at = align64(at + 12 * kChars) + 64 * size_t(getU32(s, 52));  // the regional trie's end
  x.tags = getU32(s, 56);
  x.tagNames = align64(at);
  x.mainTags = align64(x.tagNames + 8 * size_t(x.tags));
  x.regionalTags = align64(x.mainTags + nodes);
  x.posCounts = align64(x.regionalTags + regional);
  x.states = getU32(s, x.posCounts);
  x.trans = getU32(s, x.posCounts + 4);
  x.emits = getU32(s, x.posCounts + 8);
  x.stateTag = x.posCounts + 64;
  x.statePos = align64(x.stateTag + x.states);
  x.start = align64(x.statePos + x.states);
  x.predFirst = align64(x.start + 8 * size_t(x.states));
  x.predFrom = align64(x.predFirst + 4 * (size_t(x.states) + 1));
  x.predLogp = align64(x.predFrom + 2 * size_t(x.trans));
  x.emitFirst = align64(x.predLogp + 8 * size_t(x.trans));
  x.emitState = align64(x.emitFirst + 4 * (kChars + 1));
  x.emitLogp = align64(x.emitState + 2 * size_t(x.emits));
  x.end = x.emitLogp + 8 * size_t(x.emits);
  return x;
}

// The tag sections and the part-of-speech HMM: each damage below, with the
// checksum made right again, is refused, so a cut never reads a tag or a
// state outside its tables.
TEST_F(DictFileTest, RejectsDamagedTagSections) {
  const TagSections x = tagSectionsOf(dictBytes);
  ASSERT_EQ(dictBytes.size(), x.end) << "the layout the test assumes";
  ASSERT_GT(x.tags, 1u);
  ASSERT_GT(x.states, 1u);
  ASSERT_GT(x.emits, 1u);
  const uint32_t nan = 0x7FF80000u;  // the high half of a double NaN
  const std::vector<std::pair<const char*, std::function<void(std::string*)>>> damage = {
      {"no tags", [](std::string* s) { putU32(s, 56, 0); }},
      {"more tags than a byte numbers", [](std::string* s) { putU32(s, 56, 257); }},
      {"a field after the tag count", [](std::string* s) { putU32(s, 60, 1); }},
      {"tag 0 not empty", [&](std::string* s) { (*s)[x.tagNames] = 'n'; }},
      {"a tag name that is not letters", [&](std::string* s) { (*s)[x.tagNames + 8] = '1'; }},
      {"a tag name without its NUL",
       [&](std::string* s) { s->replace(x.tagNames + 8, 8, "abcdefgh"); }},
      {"a word's tag past the names",
       [&](std::string* s) { (*s)[x.mainTags + 1] = static_cast<char>(x.tags); }},
      {"a regional word's tag past the names",
       [&](std::string* s) { (*s)[x.regionalTags + 1] = static_cast<char>(0xFF); }},
      {"too many states", [&](std::string* s) { putU32(s, x.posCounts, 5000); }},
      {"a state's tag past the names",
       [&](std::string* s) { (*s)[x.stateTag] = static_cast<char>(x.tags); }},
      {"a state's position past S", [&](std::string* s) { (*s)[x.statePos] = 4; }},
      {"a start probability not a number", [&](std::string* s) { putU32(s, x.start + 4, nan); }},
      {"a predecessor past the states",
       [&](std::string* s) {
         (*s)[x.predFrom] = static_cast<char>(x.states & 0xFF);
         (*s)[x.predFrom + 1] = static_cast<char>(x.states >> 8);
       }},
      {"predecessor lists that fall back",
       [&](std::string* s) { putU32(s, x.predFirst + 4, x.trans + 1); }},
      {"emission lists that end past E",
       [&](std::string* s) { putU32(s, x.emitFirst + 4 * 126 * 191, x.emits + 1); }},
      {"an emission's state past the states",
       [&](std::string* s) {
         (*s)[x.emitState] = static_cast<char>(x.states & 0xFF);
         (*s)[x.emitState + 1] = static_cast<char>(x.states >> 8);
       }},
      {"a positive emission probability",
       [&](std::string* s) { putU32(s, x.emitLogp + 4, 0x3FF00000u); }},
  };
  for (const auto& d : damage) {
    std::string bytes = dictBytes;
    d.second(&bytes);
    reseal(&bytes);
    write("nlpe.dict", bytes);
    EXPECT_EQ(0, init(dirString())) << d.first;
    EXPECT_EQ(NLPE_ERROR_DAMAGED, NLPE_LastError()) << d.first;
  }
  write("nlpe.dict", dictBytes);
  EXPECT_EQ(1, init(dirString())) << "the undamaged copy";
}

// Files that still hold what is loaded are not built again, so a call must
// notice a change anywhere in them: here each change keeps nlpe.dict's
// header and size, and is made within the file's timestamp tick.
TEST_F(DictFileTest, ReloadNoticesAnyChangedByte) {
  const size_t kRoot = 64, kCharCount = 126 * 191, kNodes = kRoot + 4 * kCharCount;
  const size_t kHmm = kNodes + 12 * size_t(getU32(dictBytes, 20));
  const std::vector<std::pair<const char*, size_t>> flips = {
      {"root", kRoot + 4 * 1000},    {"nodes", kNodes + (kHmm - kNodes) / 2},
      {"HMM start", kHmm + 4},       {"HMM transitions", kHmm + 16 + 20},
      {"first emission", kHmm + 80}, {"last emission", dictBytes.size() - 1},
  };
  for (const auto& flip : flips) {
    write("nlpe.dict", dictBytes);
    ASSERT_EQ(1, init(dirString())) << flip.first;
    std::string bytes = dictBytes;
    bytes[flip.second] ^= 0x01;
    write("nlpe.dict", bytes);
    EXPECT_EQ(0, init(dirString())) << flip.first << ": the damaged file was not read";
  }

  // A user dictionary changed to another of the same length.
  const std::string cloud = gbk("云计算平台");
  write("nlpe.dict", dictBytes);
  write("user.dict", gbk("云计算\n"));
  ASSERT_EQ(1, init(dirString()));
  EXPECT_EQ(2u, cut(cloud).tokens.size());
  write("user.dict", gbk("李小福\n"));
  ASSERT_EQ(1, init(dirString()));
  EXPECT_EQ(3u, cut(cloud).tokens.size());
  EXPECT_EQ(gbk("李小福"), cut(gbk("李小福是主任")).tokens[0]);
}

#ifndef _WIN32
// A FIFO where a file should be is refused at once, never waited on (a
// wait shows as the test's timeout).
TEST_F(DictFileTest, FifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(0, mkfifo((dir / "nlpe.dict").c_str(), 0600));
  EXPECT_EQ(0, init(dirString()));
  fs::remove(dir / "nlpe.dict");
  write("nlpe.dict", dictBytes);
  ASSERT_EQ(0, mkfifo((dir / "user.dict").c_str(), 0600));
  EXPECT_EQ(1, init(dirString()));
}
#endif

// A user.dict that cannot be used is left out: the main dictionary loads
// and cuts as if there were none.
TEST_F(DictFileTest, UnusableUserDictionaryIsLeftOut) {
  // the user word keeps its three characters whole
  const std::string cloud = gbk("云计算平台");
  const std::string word = gbk("云计算\n");
  write("nlpe.dict", dictBytes);
  fs::create_directory(dir / "user.dict");
  EXPECT_EQ(1, init(dirString())) << "a folder named user.dict";
  EXPECT_EQ(3u, cut(cloud).tokens.size());
  fs::remove(dir / "user.dict");

  const std::uintmax_t limit = std::uintmax_t(64) << 20;
  write("user.dict", word);
  fs::resize_file(dir / "user.dict", limit + 1);
  EXPECT_EQ(1, init(dirString())) << "larger than 64 MB";
  EXPECT_EQ(3u, cut(cloud).tokens.size());
  fs::resize_file(dir / "user.dict", limit);
  EXPECT_EQ(1, init(dirString())) << "exactly 64 MB";
  EXPECT_EQ(2u, cut(cloud).tokens.size());

#ifndef _WIN32
  write("user.dict", word);
  fs::permissions(dir / "user.dict", fs::perms::none);
  // Root reads it anyway; the case only holds where the system refuses.
  FILE* probe = fopen((dir / "user.dict").c_str(), "rb");
  if (probe == nullptr) {
    EXPECT_EQ(1, init(dirString())) << "unreadable";
    EXPECT_EQ(3u, cut(cloud).tokens.size());
  } else {
    fclose(probe);
  }
  fs::permissions(dir / "user.dict", fs::perms::owner_all);
#endif
}

// After a failed load the check names the cause, and its message names the
// folder; user.dict problems are named after a load that succeeded.
TEST_F(DictFileTest, CheckNamesWhyALoadFailed) {
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // gives the folder to load
    nlpe::DictionaryProblem problem;
  } cases[] = {
      {"no folder", [&] { return (dir / "absent").string(); }, nlpe::kFolderMissing},
#ifndef _WIN32
      {"a folder that is a loop of links",
       [&] {
         fs::create_symlink(dir / "loop", dir / "loop");
         return (dir / "loop").string();
       },
       nlpe::kFolderLoop},
      {"nlpe.dict a loop of links",
       [&] {
         fs::create_symlink(dir / "nlpe.dict", dir / "nlpe.dict");
         return dirString();
       },
       nlpe::kFileLoop},
      {"nlpe.dict in a folder closed to us",
       [&] {
         fs::remove(dir / "nlpe.dict");
         fs::create_directory(dir / "closed");
         std::ofstream(dir / "closed" / "nlpe.dict") << "x";
         fs::permissions(dir / "closed", fs::perms::none);
         return (dir / "closed").string();
       },
       nlpe::kFolderNoAccess},
#endif
      {"a file for a folder",
       [&] {
         write("plain", "x");
         return (dir / "plain").string();
       },
       nlpe::kFolderMissing},
      {"no nlpe.dict", [&] { return dirString(); }, nlpe::kFileMissing},
      {"nlpe.dict a folder",
       [&] {
         fs::create_directory(dir / "nlpe.dict");
         return dirString();
       },
       nlpe::kFileUnreadable},
      {"damaged",
       [&] {
         fs::remove(dir / "nlpe.dict");
         write("nlpe.dict", dictBytes.substr(0, 100));
         return dirString();
       },
       nlpe::kFileDamaged},
      {"written by the previous format",
       [&] {
         write("nlpe.dict", previousFormatFile());
         return dirString();
       },
       nlpe::kFileOtherVersion},
#ifndef _WIN32
      {"a FIFO",
       [&] {
         fs::remove(dir / "nlpe.dict");
         mkfifo((dir / "nlpe.dict").c_str(), 0600);
         return dirString();
       },
       nlpe::kFileUnreadable},
      {"a name longer than the system takes",
       [&] { return (dir / std::string(300, 'n')).string(); }, nlpe::kPathTooLong},
      {"a path longer than the system takes",
       [&] {
         std::string deep = dirString();
         while (deep.size() < 4100) deep += "/" + std::string(50, 'd');
         return deep;
       },
       nlpe::kPathTooLong},
#endif
  };
  for (const Case& c : cases) {
    std::string folder = c.prepare();
    EXPECT_EQ(0, init(folder)) << c.what;
    // Root looks into any folder: that case only holds where the system refuses.
    if (c.problem == nlpe::kFolderNoAccess && fs::exists(fs::path(folder) / "nlpe.dict")) continue;
    EXPECT_EQ(c.problem, nlpe::diagnoseDictionary(folder)) << c.what;
    EXPECT_NE(std::string::npos, nlpe::describeDictionaryProblem(c.problem, folder).find(folder))
        << c.what;
  }

#ifndef _WIN32
  fs::permissions(dir / "closed", fs::perms::owner_all);
#endif
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Memory that ran out is not a damaged file.
  EXPECT_EQ(nlpe::kOutOfMemory, nlpe::diagnoseFailedLoad(dirString(), NLPE_ERROR_NO_MEMORY));
  EXPECT_EQ(nlpe::kFileMissing, nlpe::diagnoseFailedLoad(dirString(), NLPE_ERROR_NOT_FOUND));
  write("nlpe.dict", dictBytes);
  EXPECT_EQ("", nlpe::userDictionaryProblem(dirString()));
#ifndef _WIN32
  fs::create_symlink(dir / "user.dict", dir / "user.dict");
  EXPECT_EQ("a loop of symbolic links", nlpe::userDictionaryProblem(dirString()));
  fs::remove(dir / "user.dict");
#endif
  write("user.dict", gbk("云计算\n"));
  EXPECT_EQ("", nlpe::userDictionaryProblem(dirString()));
  fs::resize_file(dir / "user.dict", (std::uintmax_t(64) << 20) + 1);
  EXPECT_EQ("larger than 64 MB", nlpe::userDictionaryProblem(dirString()));
  fs::remove(dir / "user.dict");
  fs::create_directory(dir / "user.dict");
  EXPECT_EQ("not a regular file", nlpe::userDictionaryProblem(dirString()));
}

TEST_F(DictFileTest, UserDictionaryChangesCuts) {
  const std::string cloud = gbk("云计算平台");
  const std::string li = gbk("李小福是主任");
  const std::string discuss = gbk("结论与讨论");
  EXPECT_EQ((std::vector<std::string>{gbk("云"), gbk("计算"), gbk("平台")}), cut(cloud).tokens);
  EXPECT_EQ(5u, cut(li).tokens.size());

  write("nlpe.dict", dictBytes);
  write("user.dict",
        gbk("云计算\n"            // no frequency: kept whole
            "李小福 2000 nr\r\n"  // frequency and tag
            "讨论 0\n") +         // frequency 0: removed
            "abc 5\n"             // not Chinese: ignored
            "\x81\x20 3\n"        // invalid GBK: ignored
            "\n");
  ASSERT_EQ(1, init(dirString()));
  EXPECT_EQ((std::vector<std::string>{gbk("云计算"), gbk("平台")}), cut(cloud).tokens);
  EXPECT_EQ((std::vector<std::string>{gbk("李小福"), gbk("是"), gbk("主任")}), cut(li).tokens);
  EXPECT_EQ((std::vector<std::string>{gbk("结论"), gbk("与"), gbk("讨"), gbk("论")}),
            cut(discuss).tokens);

  // Reloading without the user dictionary restores the plain cut.
  ASSERT_EQ(1, init(systemDir()));
  EXPECT_EQ(3u, cut(cloud).tokens.size());
}

// User words run up to 64 characters; a longer one is left out. A run
// longer than the longest user word ends that word's walk inside the run.
TEST_F(DictFileTest, UserWordsUpTo64Characters) {
  std::string userDict;
  std::string de;
  for (int k = 1; k <= 64; k++) {
    de += gbk("的");
    userDict += de + " 1000000\n";
  }
  const std::string shi65 = [] {
    std::string s;
    for (int k = 0; k < 65; k++) s += gbk("是");
    return s;
  }();
  userDict += shi65 + " 1000000\n";
  write("nlpe.dict", dictBytes);
  write("user.dict", userDict);
  ASSERT_EQ(1, init(dirString()));
  EXPECT_EQ((std::vector<std::string>{de}), cut(de).tokens);
  EXPECT_EQ((std::vector<std::string>{gbk("的的的")}), cut(gbk("的的的")).tokens);
  EXPECT_EQ((std::vector<std::string>{de, gbk("的")}), cut(de + gbk("的")).tokens);
  EXPECT_LT(1u, cut(shi65).tokens.size());
}

// Skipped lines as the line report receives them.
struct Skipped {
  std::string file;
  int32_t line;
  std::string reason;
  bool operator==(const Skipped& o) const {
    return file == o.file && line == o.line && reason == o.reason;
  }
};

void collect(void* context, const char* file, int32_t line, const char* reason) {
  static_cast<std::vector<Skipped>*>(context)->push_back(Skipped{file, line, reason});
}

std::ostream& operator<<(std::ostream& os, const Skipped& s) {
  return os << s.file << ":" << s.line << ": " << s.reason;
}

// Words given by the caller: files in either encoding, single words, every
// skipped line named; they outlive a reload.
class UserWordsTest : public DictFileTest {
 protected:
  void SetUp() override {
    DictFileTest::SetUp();
    NLPE_SetLineReport(collect, &skipped);
  }
  void TearDown() override {
    NLPE_SetLineReport(nullptr, nullptr);
    NLPE_ClearWords();
    DictFileTest::TearDown();
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  std::vector<Skipped> skipped;
};

TEST_F(UserWordsTest, FilesInUtf8OrGbk) {
  const std::string cloud = gbk("云计算平台");
  const std::vector<std::string> whole{gbk("云计算平台")};
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF云计算平台 5\n"},
      {"UTF-8 without one", "云计算平台\n"},
      {"GBK", gbk("云计算平台 5\n")},
  };
  for (const Case& c : cases) {
    write("words.txt", c.bytes);
    EXPECT_EQ(1, NLPE_LoadUserDict(path("words.txt").c_str())) << c.what;
    EXPECT_EQ(whole, cut(cloud).tokens) << c.what;
    NLPE_ClearWords();
    EXPECT_EQ(3u, cut(cloud).tokens.size()) << c.what;
  }
  // GBK whose bytes also read as UTF-8 (as letters of other scripts) is GBK.
  const std::string ambiguous = gbk("专业一直\n");
  ASSERT_EQ(std::string("\xD7\xA8\xD2\xB5\xD2\xBB\xD6\xB1\n"), ambiguous);
  write("words.txt", ambiguous);
  EXPECT_EQ(1, NLPE_LoadUserDict(path("words.txt").c_str()));
  EXPECT_EQ((std::vector<std::string>{gbk("专业一直")}), cut(gbk("专业一直")).tokens);
  EXPECT_TRUE(skipped.empty());

  EXPECT_EQ(-1, NLPE_LoadUserDict(path("absent.txt").c_str()));
  EXPECT_EQ(NLPE_ERROR_NOT_FOUND, NLPE_LastError());
  EXPECT_EQ(-1, NLPE_LoadUserDict(dirString().c_str()));
  EXPECT_EQ(NLPE_ERROR_UNREADABLE, NLPE_LastError());
}

TEST_F(UserWordsTest, EverySkippedLineIsNamed) {
  write("words.txt",
        "云计算\n"                    // 1: kept
        "\n"                          // 2: blank, not reported
        "iPhone 3\n"                  // 3
        "李小福 many\n"               // 4: a tag alone is fine, this is a word
        "李小福 2000 nr extra\n"      // 5
        "云计算 1x\n"                 // 6
        "\xE4\xB8 3\n"                // 7: cut short
        "丟丟\xF0\x9F\x98\x80 3\n");  // 8: an emoji GBK lacks
  EXPECT_EQ(2, NLPE_LoadUserDict(path("words.txt").c_str()));
  const std::string file = path("words.txt");
  const std::vector<Skipped> expected{
      {file, 3, "the word has characters that are not Chinese characters"},
      {file, 5, "unexpected text after the word"},
      {file, 6, "the frequency is not a whole number"},
      {file, 7, "not valid UTF-8"},
      {file, 8, "the word has a character GBK cannot hold"},
  };
  EXPECT_EQ(expected, skipped);

  // The folder's user.dict reports under its own path.
  skipped.clear();
  write("nlpe.dict", dictBytes);
  write("user.dict", gbk("云计算\nabc 3\n"));
  ASSERT_EQ(1, init(dirString()));
  ASSERT_EQ(1u, skipped.size());
  EXPECT_EQ(2, skipped[0].line);
  EXPECT_NE(std::string::npos, skipped[0].file.find("user.dict"));
}

TEST_F(UserWordsTest, SingleWordsAndTheirLifetime) {
  const std::string cloud = gbk("云计算平台"), discuss = gbk("结论与讨论");
  EXPECT_EQ(1, NLPE_AddWord("云计算", NLPE_ENCODING_UTF8, -1));
  EXPECT_EQ(1, NLPE_AddWord(gbk("讨论").c_str(), NLPE_ENCODING_GBK, 0));  // removed
  EXPECT_EQ((std::vector<std::string>{gbk("云计算"), gbk("平台")}), cut(cloud).tokens);
  EXPECT_EQ(4u, cut(discuss).tokens.size());
  // A traditional word is found in simplified text and the other way round.
  EXPECT_EQ(1, NLPE_AddWord("雲端運算", NLPE_ENCODING_UTF8, -1));
  EXPECT_EQ(1u, cut(gbk("云端运算")).tokens.size());

  EXPECT_EQ(0, NLPE_AddWord("abc", NLPE_ENCODING_UTF8, 5));
  EXPECT_EQ(NLPE_ERROR_BAD_WORD, NLPE_LastError());
  EXPECT_EQ(
      (std::vector<Skipped>{{"", 0, "the word has characters that are not Chinese characters"}}),
      skipped);
  EXPECT_EQ(0, NLPE_AddWord("x", 7, 5));
  EXPECT_EQ(NLPE_ERROR_BAD_ARGUMENT, NLPE_LastError());

  // The words outlive a reload of another folder, on top of its user.dict.
  write("nlpe.dict", dictBytes);
  write("user.dict", gbk("结论与讨论 100\n"));
  ASSERT_EQ(1, init(dirString()));
  EXPECT_EQ(2u, cut(cloud).tokens.size());
  EXPECT_EQ(1u, cut(discuss).tokens.size());
}

// The HMM switch lets the character HMM join unknown words (a name here),
// never a numeral, and it outlives a reload.
TEST_F(NlpeTest, HmmJoinsUnknownWords) {
  const std::string li = gbk("李小福是主任");
  EXPECT_EQ(0, NLPE_SetHmm(1));
  EXPECT_EQ((std::vector<std::string>{gbk("李小福"), gbk("是"), gbk("主任")}), cut(li).tokens);
  EXPECT_EQ((std::vector<std::string>{gbk("他们"), gbk("两"), gbk("人"), gbk("一起")}),
            cut(gbk("他们两人一起")).tokens);
  ASSERT_EQ(1, init(systemDir()));
  EXPECT_EQ(3u, cut(li).tokens.size());
  EXPECT_EQ(1, NLPE_SetHmm(0));
  EXPECT_EQ(5u, cut(li).tokens.size());
}

}  // namespace
