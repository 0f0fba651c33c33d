#include "words/idf_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dictionary_folder.h"
#include "words/idf_table_test_support.h"
#include "words/word_hash.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::gbkOf;
using testing::parseBytes;
using testing::tableBytes;

const std::vector<testing::TableWord> kWords = {
    {"控制器", 9.25, false}, {"的", 0.5, true}, {"设计", 5.0, false}};

class IdfTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    initIdfTable(&table);
  }
  void TearDown() override {
    releaseIdfTable(heap, &table);
    heapDestroy(heap);
  }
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

TEST_F(IdfTableTest, TheFirstRecordOfAWordCounts) {
  ASSERT_EQ(kIdfLoaded,
            parseBytes(tableBytes({{"设计", 5.0, false}, {"设计", 1.0, true}}, 7.5), heap, &table));
  EXPECT_DOUBLE_EQ(5.0, lookup("设计").idf);
  EXPECT_FALSE(lookup("设计").functionWord);
}

// A table of every index size that leaves a slot free serves the same
// lookups: collisions and walks that wrap past the last slot.
TEST_F(IdfTableTest, AnyIndexWithAFreeSlotServes) {
  for (uint32_t slots : {4u, 8u, 64u}) {
    SCOPED_TRACE(slots);
    ASSERT_EQ(kIdfLoaded, parseBytes(tableBytes(kWords, 7.5, slots), heap, &table));
    EXPECT_EQ(3, table.wordCount);
    EXPECT_DOUBLE_EQ(9.25, lookup("控制器").idf);
    EXPECT_TRUE(lookup("的").functionWord);
    EXPECT_DOUBLE_EQ(5.0, lookup("设计").idf);
    EXPECT_DOUBLE_EQ(7.5, lookup("控制").idf);
    releaseIdfTable(heap, &table);
  }
}

void putU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The file of the format before this one: a header, records in word order,
// the text.
std::string oldFormatBytes(const std::vector<testing::TableWord>& words) {
  std::string records, text;
  for (const testing::TableWord& word : words) {
    std::string bytes = gbkOf(word.utf8);
    uint32_t idf = static_cast<uint32_t>(std::lround(word.idf * 1000));
    putU32(&records, static_cast<uint32_t>(text.size()));
    records.push_back(static_cast<char>(bytes.size()));
    records.push_back(word.functionWord ? static_cast<char>(kIdfFunctionWord) : '\0');
    records.push_back(static_cast<char>(idf & 0xFF));
    records.push_back(static_cast<char>(idf >> 8));
    text += bytes;
  }
  std::string out("VLMIDF1", 8);
  putU32(&out, static_cast<uint32_t>(words.size()));
  putU32(&out, static_cast<uint32_t>(text.size()));
  putU32(&out, 7500);
  putU32(&out, 0);
  return out + records + text;
}

// The offset in `bytes` of the index's `n`th used slot (from 0).
size_t usedSlotAt(const std::string& bytes, int n) {
  for (size_t at = testing::kIdfIndexAt; at < testing::idfTextAt(bytes); at += sizeof(IdfSlot)) {
    if (bytes[at + offsetof(IdfSlot, length)] != 0 && n-- == 0) return at;
  }
  ADD_FAILURE() << "no such slot";
  return testing::kIdfIndexAt;
}

// Every damage is refused whole, and the table stays empty and usable.
TEST_F(IdfTableTest, RefusesDamagedTables) {
  const std::string good = tableBytes(kWords, 7.5);
  ASSERT_EQ(kIdfLoaded, parseBytes(good, heap, &table));
  releaseIdfTable(heap, &table);
  const size_t indexAt = testing::kIdfIndexAt;
  const size_t textAt = testing::idfTextAt(good);
  struct Damage {
    const char* name;
    std::string bytes;
  };
  std::vector<Damage> damages;
  // Changes the `n`th used slot's field at `field` to `value`, and then, when
  // `sealed`, sets the checksum to match: only the checks behind it catch it.
  auto craft = [&](const char* name, int n, size_t field, uint32_t value, size_t width,
                   bool sealed) {
    std::string bytes = good;
    std::memcpy(&bytes[usedSlotAt(bytes, n) + field], &value, width);
    if (sealed) testing::sealTable(&bytes);
    damages.push_back({name, bytes});
  };
  auto header = [&](const char* name, size_t field, uint32_t value) {
    std::string bytes = good;
    std::memcpy(&bytes[field], &value, sizeof value);
    damages.push_back({name, bytes});
  };

  for (size_t cut : {size_t{0}, size_t{7}, size_t{31}, indexAt + 3, textAt, good.size() - 1}) {
    damages.push_back({"truncated", good.substr(0, cut)});
  }
  damages.push_back({"one byte more", good + "x"});
  std::string magic = good;
  magic[0] = 'X';
  damages.push_back({"magic", magic});
  header("another version", offsetof(IdfFileHeader, version), kIdfFormatVersion + 1);
  header("version 1", offsetof(IdfFileHeader, version), 1);
  damages.push_back({"the old format", oldFormatBytes(kWords)});
  header("a huge word count", offsetof(IdfFileHeader, wordCount), 0x7F000000);
  header("a word fewer than the slots hold", offsetof(IdfFileHeader, wordCount), 2);
  header("index size", offsetof(IdfFileHeader, indexSize), 16);
  header("text size", offsetof(IdfFileHeader, textBytes), static_cast<uint32_t>(good.size()));
  for (size_t at : {indexAt, indexAt + 13, textAt, good.size() - 1}) {
    std::string flipped = good;
    flipped[at] ^= 0x20;
    damages.push_back({"a flipped byte", flipped});
  }
  craft("offset far past the text", 0, offsetof(IdfSlot, offset), 0x01000000, 4, false);
  craft("offset far past the text, sealed", 0, offsetof(IdfSlot, offset), 0x01000000, 4, true);
  craft("offset at the text's end", 1, offsetof(IdfSlot, offset),
        static_cast<uint32_t>(good.size() - textAt), 4, true);
  craft("empty word", 0, offsetof(IdfSlot, length), 0, 1, true);
  // A word of 64 bytes, inside the text.
  damages.push_back(
      {"word too long",
       tableBytes({{"控制器设计方法控制器设计方法控制器设计方法控制器设计方法控制器设", 5.0, false},
                   {"的", 0.5, true}},
                  7.5)});
  {
    // The word whose bytes end the text, one byte longer.
    std::string pastEnd = good;
    const uint32_t textBytes = static_cast<uint32_t>(good.size() - textAt);
    for (int n = 0; n < 3; n++) {
      IdfSlot slot;
      std::memcpy(&slot, &good[usedSlotAt(good, n)], sizeof slot);
      if (slot.offset + slot.length == textBytes) {
        pastEnd[usedSlotAt(good, n) + offsetof(IdfSlot, length)]++;
      }
    }
    testing::sealTable(&pastEnd);
    damages.push_back({"word past the text", pastEnd});
  }
  {
    // A free slot that is not all zero.
    std::string dirty = good;
    size_t at = indexAt;
    while (dirty[at + offsetof(IdfSlot, length)] != 0) at += sizeof(IdfSlot);
    dirty[at + offsetof(IdfSlot, idfMilli)] = 1;
    testing::sealTable(&dirty);
    damages.push_back({"a free slot not zero", dirty});
  }
  // Indexes sealed as the writer lays them out, which a walk could not end
  // in or mask into.
  const std::vector<testing::TableWord> fourWords = {
      {"控制器", 9.25, false}, {"的", 0.5, true}, {"设计", 5.0, false}, {"方法", 3.0, false}};
  damages.push_back({"no free slot", tableBytes(fourWords, 7.5, 4)});
  damages.push_back({"index size not a power of two", tableBytes(kWords, 7.5, 6)});
  {
    std::string noIndex = tableBytes({}, 7.5, 1);
    noIndex.erase(indexAt, sizeof(IdfSlot));
    uint32_t zero = 0;
    std::memcpy(&noIndex[offsetof(IdfFileHeader, indexSize)], &zero, sizeof zero);
    testing::sealTable(&noIndex);
    damages.push_back({"no index", noIndex});
  }

  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    EXPECT_EQ(kIdfDamaged, parseBytes(damage.bytes, heap, &table));
    if (idfLoaded(table)) {
      // Not looked up in: a walk could run past the index or never end.
      ADD_FAILURE() << "loaded";
      releaseIdfTable(heap, &table);
      continue;
    }
    EXPECT_DOUBLE_EQ(0.0, lookup("控制器").idf);
  }
  EXPECT_EQ(0u, heapBytesInUse(heap));
}

TEST_F(IdfTableTest, AHeapWithoutRoomLeavesTheTableEmpty) {
  const std::string bytes = tableBytes(kWords, 7.5);
  struct Cap {
    size_t bytes;
    size_t allocations;
  };
  for (Cap cap : {Cap{kHeapNoLimit, 0}, Cap{bytes.size() - 1, kHeapNoLimit}}) {
    heapSetLimits(heap, cap.bytes, cap.allocations);
    EXPECT_EQ(kIdfNoMemory, parseBytes(bytes, heap, &table));
    EXPECT_FALSE(idfLoaded(table));
  }
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_EQ(0u, heapBytesInUse(heap));
}

// A folder of its own in the build tree, removed at the end.
class IdfFileTest : public IdfTableTest {
 protected:
  void SetUp() override {
    IdfTableTest::SetUp();
    std::random_device random;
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
  fs::create_directory(folder / kIdfFileName);  // not a regular file
  EXPECT_EQ(kIdfMissing, loadIdfTable(name.c_str(), heap, &table));
  fs::remove(folder / kIdfFileName);

  const std::string bytes = tableBytes(kWords, 7.5);
  std::ofstream(folder / kIdfFileName, std::ios::binary) << bytes.substr(0, bytes.size() - 2);
  EXPECT_EQ(kIdfDamaged, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_FALSE(idfLoaded(table));

  std::ofstream(folder / kIdfFileName, std::ios::binary | std::ios::trunc)
      << oldFormatBytes(kWords);
  EXPECT_EQ(kIdfDamaged, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_FALSE(idfLoaded(table));
  EXPECT_EQ(0u, heapBytesInUse(heap));

  std::ofstream(folder / kIdfFileName, std::ios::binary | std::ios::trunc) << bytes;
  heapSetLimits(heap, kHeapNoLimit, 0);
  EXPECT_EQ(kIdfNoMemory, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_FALSE(idfLoaded(table));
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);

  ASSERT_EQ(kIdfLoaded, loadIdfTable(name.c_str(), heap, &table));
  EXPECT_DOUBLE_EQ(9.25, lookup("控制器").idf);
  // Read in place: the heap holds the mapping's handle, not the bytes.
  EXPECT_NE(nullptr, table.mapping);
  EXPECT_LT(heapBytesInUse(heap), bytes.size());
  releaseIdfTable(heap, &table);
  EXPECT_EQ(0u, heapBytesInUse(heap));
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
  EXPECT_TRUE(lookupIdf(table, the.data(), 3).functionWord);
}

// build_idf.py hashes and probes as the lookup does: every word lies on its
// own walk, with no free slot before it, and is found there.
TEST_F(IdfTableTest, TheBuiltTableHoldsEveryWordWhereTheLookupWalks) {
  char folder[kPathBufferSize];
  ASSERT_TRUE(dictionaryFolder(folder, sizeof folder, kNarrowPath));
  ASSERT_EQ(kIdfLoaded, loadIdfTable(folder, heap, &table));
  const int32_t mask = table.indexSize - 1;
  int32_t words = 0, misplaced = 0, notFound = 0;
  for (int32_t i = 0; i < table.indexSize; i++) {
    const IdfSlot& slot = table.index[i];
    if (slot.length == 0) continue;
    words++;
    const char* word = table.text + slot.offset;
    int32_t at = wordHashOfLength(word, slot.length, kIdfHashRange) & mask;
    while (at != i && table.index[at].length != 0) at = (at + 1) & mask;
    if (at != i) misplaced++;
    IdfEntry entry = lookupIdf(table, word, slot.length);
    if (entry.idf != slot.idfMilli / 1000.0 ||
        entry.functionWord != ((slot.flags & kIdfFunctionWord) != 0)) {
      notFound++;
    }
  }
  EXPECT_EQ(table.wordCount, words);
  EXPECT_EQ(0, misplaced);
  EXPECT_EQ(0, notFound);
}

}  // namespace
}  // namespace velmora
