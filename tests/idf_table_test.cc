/*
 * Tests the keyword IDF table: tables built in memory by the fixture's tableBytes are parsed by
 * parseIdfTable and queried by GBK word through lookupIdf. Each test gets a fresh heap and an
 * initialized table in SetUp. The damage and out-of-memory tests check that no heap bytes stay in
 * use. IdfFileTest adds a private folder for loadIdfTable's file cases, and the last test loads
 * the table the build ships.
 */
#include "words/idf_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dictionary_folder.h"
#include "tests/idf_table_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::gbkOf;
using testing::parseBytes;
using testing::tableBytes;

// The idf values are whole thousandths, so their stored form (9.25 becomes 9250, within two bytes)
// reads back exactly.
const std::vector<testing::TableWord> kWords = {
    {"控制器", 9.25, false}, {"的", 0.5, true}, {"设计", 5.0, false}};

class IdfTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    initIdfTable(&table);
  }
  void TearDown() override {
    // The table's memory comes from this heap, so it is released before the heap is destroyed.
    releaseIdfTable(heap, &table);
    heapDestroy(heap);
  }
  // Keys in the table are GBK bytes, so UTF-8 literals are converted before lookup.
  IdfEntry lookup(const char* utf8) {
    std::string word = gbkOf(utf8);
    return lookupIdf(table, word.data(), static_cast<int32_t>(word.size()));
  }

  HeapHandle heap;
  IdfTable table;
};

TEST_F(IdfTableTest, LooksUpWordsAndGivesTheUnknownIdfToOthers) {
  ASSERT_EQ(kIdfLoaded, parseBytes(tableBytes(kWords, 7.5), heap, &table));
  EXPECT_DOUBLE_EQ(9.25, lookup("控制器").idf);
  EXPECT_FALSE(lookup("控制器").functionWord);
  EXPECT_TRUE(lookup("的").functionWord);
  EXPECT_DOUBLE_EQ(7.5, lookup("控制").idf);  // a prefix is another word
  EXPECT_FALSE(lookup("控制").functionWord);
  EXPECT_DOUBLE_EQ(7.5, lookup("控制器设计").idf);
}

// With a word recorded twice, the first record's idf and flag win.
TEST_F(IdfTableTest, TheFirstRecordOfAWordCounts) {
  ASSERT_EQ(kIdfLoaded,
            parseBytes(tableBytes({{"设计", 5.0, false}, {"设计", 1.0, true}}, 7.5), heap, &table));
  EXPECT_DOUBLE_EQ(5.0, lookup("设计").idf);
  EXPECT_FALSE(lookup("设计").functionWord);
}

// Every damage is refused whole, and the table stays empty and usable.
TEST_F(IdfTableTest, RefusesDamagedTables) {
  const std::string good = tableBytes(kWords, 7.5);
  // The header is the 8-byte magic plus four 32-bit fields; each record is 8 bytes (offset,
  // length, flag, two idf bytes), so the text starts at 24 + 24 = 48.
  const size_t recordsAt = 24;
  const size_t textAt = recordsAt + 8 * kWords.size();
  struct Damage {
    const char* name;
    std::string bytes;
  };
  std::vector<Damage> damages;
  // The cuts fall on an empty input, inside the magic, inside the header, inside the first offset,
  // right before the text and one byte short of the end.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{23}, recordsAt + 3, textAt, good.size() - 1}) {
    damages.push_back({"truncated", good.substr(0, cut)});
  }
  damages.push_back({"one byte more", good + "x"});
  std::string magic = good;
  magic[0] = 'X';
  damages.push_back({"magic", magic});
  std::string count = good;
  count[11] = '\x7F';  // a huge word count
  damages.push_back({"word count", count});
  std::string offset = good;
  offset[recordsAt + 8 + 3] = '\x01';  // the second word's bytes far past the text
  damages.push_back({"offset", offset});
  std::string empty = good;
  // The first record's length byte: a word of zero bytes.
  empty[recordsAt + 4] = 0;
  damages.push_back({"empty word", empty});
  std::string tooLong = good;
  // A length of 64 is refused as longer than a word may be.
  tooLong[recordsAt + 4] = 64;
  damages.push_back({"word too long", tooLong});
  std::string pastEnd = good;
  // The third record's length byte: "设计" is 4 GBK bytes and ends the 12-byte text, so 5 reaches
  // one byte past it.
  pastEnd[recordsAt + 16 + 4] = 5;  // the last word runs past the text
  damages.push_back({"word past the text", pastEnd});

  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // The same table is reused: each refused parse must leave it empty for the next.
    EXPECT_EQ(kIdfDamaged, parseBytes(damage.bytes, heap, &table));
    EXPECT_FALSE(idfLoaded(table));
    // An empty table gives 0.0, not the unknown idf of 7.5.
    EXPECT_DOUBLE_EQ(0.0, lookup("控制器").idf);
  }
  // A zero count shows that refused parses freed what they had allocated.
  EXPECT_EQ(0u, heapBytesInUse(heap));
}

TEST_F(IdfTableTest, AHeapWithoutRoomLeavesTheTableEmpty) {
  const std::string bytes = tableBytes(kWords, 7.5);
  for (size_t allocations : {size_t{0}, size_t{1}}) {
    // With zero allocations and then with one, parsing is expected to fail.
    heapSetLimits(heap, kHeapNoLimit, allocations);
    EXPECT_EQ(kIdfNoMemory, parseBytes(bytes, heap, &table));
    EXPECT_FALSE(idfLoaded(table));
  }
  // Lifted before TearDown, which releases through this heap.
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_EQ(0u, heapBytesInUse(heap));
}

// A folder of its own in the build tree, removed at the end.
class IdfFileTest : public IdfTableTest {
 protected:
  void SetUp() override {
    IdfTableTest::SetUp();
    std::random_device random;
    // Retried until create_directories reports a new folder, so concurrent runs never share one.
    do {
      folder = fs::path(VELMORA_TEST_WORK_DIR) / ("idf_table_test." + std::to_string(random()));
    } while (!fs::create_directories(folder));
  }
  void TearDown() override {
    fs::remove_all(folder);
    IdfTableTest::TearDown();
  }
  fs::path folder;
};

TEST_F(IdfFileTest, LoadsTheFileOrSaysWhyNot) {
  const std::string name = folder.string();
  EXPECT_EQ(kIdfMissing, loadIdfTable(name.c_str(), heap, &table));
  // A directory under the file's name counts as missing.
  fs::create_directory(folder / kIdfFileName);  // not a regular file
  EXPECT_EQ(kIdfMissing, loadIdfTable(name.c_str(), heap, &table));
  fs::remove(folder / kIdfFileName);

  const std::string bytes = tableBytes(kWords, 7.5);
  // Two bytes short of the table: damaged.
  std::ofstream(folder / kIdfFileName, std::ios::binary) << bytes.substr(0, bytes.size() - 2);
  EXPECT_EQ(kIdfDamaged, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_FALSE(idfLoaded(table));

  // Rewritten whole, so no bytes of the short file remain.
  std::ofstream(folder / kIdfFileName, std::ios::binary | std::ios::trunc) << bytes;
  ASSERT_EQ(kIdfLoaded, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_DOUBLE_EQ(9.25, lookup("控制器").idf);
}

// The table the build compiles from jieba's data, beside the tests.
TEST_F(IdfTableTest, TheBuiltTableMarksFunctionWords) {
  char folder[kPathBufferSize];
  ASSERT_TRUE(dictionaryFolder(folder, sizeof folder, kNarrowPath));
  ASSERT_EQ(kIdfLoaded, loadIdfTable(folder, heap, &table));
  EXPECT_GT(table.wordCount, 200000);
  for (const char* word : {"的", "和", "我们", "因此", "在"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(lookup(word).functionWord);
  }
  EXPECT_FALSE(lookup("控制器").functionWord);
  EXPECT_GT(lookup("控制器").idf, lookup("方法").idf);
  // A word jieba does not know gets the median, between the two.
  EXPECT_GT(lookup("甲乙丙丁戊").idf, lookup("方法").idf);
  std::string the("the");
  // ASCII bytes are the same in GBK, so "the" is looked up without conversion.
  EXPECT_TRUE(lookupIdf(table, the.data(), 3).functionWord);
}

}  // namespace
}  // namespace velmora
