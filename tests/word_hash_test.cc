#include "engine/word_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/records.h"

namespace velmora {
namespace {

struct HashCase {
  const char* name;
  std::string key;
  uint32_t firstSlot;
  uint32_t nextSlot;
};

// Worked values for the word table's size. The GBK row reads its bytes as
// signed values: read unsigned they would give another slot.
const HashCase kCases[] = {
    {"abc", "abc", 58670, 193037},
    {"gbk_zhongguo", "\xD6\xD0\xB9\xFA", 256682, 214413},  // 中国
    {"one_full_block", "abcdefghijkl", 21658, 243935},
    {"two_full_blocks", "abcdefghijklmnopqrstuvwx", 9689, 52926},
};

class WordHashTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(WordHashTest, WalkStartsAndContinuesAtKnownSlots) {
  const HashCase& c = GetParam();
  int32_t first = wordHash(c.key.c_str(), kWordTableSize);
  EXPECT_EQ(static_cast<int32_t>(c.firstSlot), first);
  EXPECT_EQ(static_cast<int32_t>(c.nextSlot), wordRehash(c.key.c_str(), first, kWordTableSize));
}

INSTANTIATE_TEST_SUITE_P(WorkedValues, WordHashTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HashCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WordHash, EmptyKeyAndFullMaskUseEveryBit) {
  EXPECT_EQ(102381, wordHash("", kWordTableSize));
  // With a 2^31 mask the value of c before the AND shows (sign cleared).
  EXPECT_EQ(static_cast<int32_t>(0x8A8D8FEDu & 0x7FFFFFFFu), wordHash("", INT32_MIN));
  EXPECT_EQ(static_cast<int32_t>(0x6C2FEAAAu), wordHash("\xD6\xD0\xB9\xFA", INT32_MIN));
}

TEST(WordHash, EveryTailLengthStaysInRange) {
  std::string key;
  for (int length = 0; length <= 64; length++) {
    int32_t slot = wordHash(key.c_str(), kWordTableSize);
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, kWordTableSize);
    int32_t next = wordRehash(key.c_str(), slot, kWordTableSize);
    ASSERT_GE(next, 0);
    ASSERT_LT(next, kWordTableSize);
    key.push_back(static_cast<char>(0x80 + length));  // negative bytes in every position
  }
}

}  // namespace
}  // namespace velmora
