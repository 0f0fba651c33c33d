#include "words/word_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "words/word_table.h"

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

// The hash as first written: byte by byte, each byte sign-extended, the
// tail added one byte at a time. The library's grouped form must give the
// same value for every key, however long, whatever its bytes.
uint32_t referenceHash(const std::string& key, uint32_t initialC, bool scramble) {
  auto byteAt = [&key](size_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
  };
  auto sar = [](uint32_t x, int n) {
    return static_cast<uint32_t>(static_cast<int64_t>(static_cast<int32_t>(x)) >> n);
  };
  auto mix = [&sar](uint32_t& a, uint32_t& b, uint32_t& c) {
    const int shifts[9] = {13, 8, 13, 12, 16, 5, 3, 10, 15};
    for (int round = 0; round < 3; round++) {
      a = a - b - c;
      a ^= sar(c, shifts[3 * round]);
      b = b - c - a;
      b ^= a << shifts[3 * round + 1];
      c = c - a - b;
      c ^= sar(b, shifts[3 * round + 2]);
    }
  };
  auto scrambled = [&sar](uint32_t x) {
    x += x << 12;
    x ^= sar(x, 22);
    x += x << 4;
    x ^= sar(x, 9);
    x += x << 10;
    x ^= sar(x, 2);
    x += x << 7;
    x ^= sar(x, 12);
    return x;
  };
  uint32_t v[3] = {0x9E3779B9u, 0x9E3779B9u, initialC};
  size_t p = 0;
  for (; key.size() - p >= 12; p += 12) {
    for (size_t i = 0; i < 12; i++) v[i / 4] += byteAt(p + i) << (8 * (i % 4));
    mix(v[0], v[1], v[2]);
  }
  v[2] += static_cast<uint32_t>(key.size());
  for (size_t i = 0; p + i < key.size(); i++) {
    // Tail bytes 8 to 10 go one place up in c, whose low byte took the length.
    v[i / 4] += byteAt(p + i) << (8 * (i % 4) + (i >= 8 ? 8 : 0));
  }
  if (scramble) {
    for (uint32_t& x : v) x = scrambled(x);
  }
  mix(v[0], v[1], v[2]);
  return v[2];
}

TEST(WordHash, MatchesTheHashReadByteByByte) {
  uint32_t seed = 7;
  auto random = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int length = 0; length <= 40; length++) {
    for (int round = 0; round < 100; round++) {
      std::string key;
      // Bytes 1 to 255: high and low halves alike, and no NUL.
      for (int i = 0; i < length; i++) key.push_back(static_cast<char>(1 + random() % 255));
      SCOPED_TRACE(::testing::PrintToString(key));
      const int32_t kAllBits = INT32_MIN;
      uint32_t first = referenceHash(key, 0, false) & 0x7FFFFFFFu;
      ASSERT_EQ(static_cast<int32_t>(first), wordHash(key.c_str(), kAllBits));
      ASSERT_EQ(static_cast<int32_t>(first), wordHashOfLength(key.data(), length, kAllBits));
      int32_t previous = static_cast<int32_t>(random() % kWordTableSize);
      uint32_t next = referenceHash(key, static_cast<uint32_t>(previous), true) & 0x7FFFFFFFu;
      ASSERT_EQ(static_cast<int32_t>(next), wordRehash(key.c_str(), previous, kAllBits));
    }
  }
}

}  // namespace
}  // namespace velmora
