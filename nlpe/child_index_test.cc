// The trie's child index: a step down finds every child, also one that
// was pushed past a full bucket, and finds nothing where the trie has no
// such child. Built through the user trie, which indexes its children as
// the main dictionary's are.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/nlpe_test_support.h"
#include "nlpe/segment.h"

namespace nlpe {
namespace {

// Frequency of word k, so that every word has its own log probability.
double frequencyOf(size_t k) { return 10.0 + static_cast<double>(k); }

// A dictionary with no main trie whose user trie holds `words`.
void buildWords(const std::vector<std::vector<uint16_t>>& words, Dictionary* d) {
  d->unknownLogp = -20.0;
  d->folding = false;
  std::vector<UserEntry> entries;
  for (size_t k = 0; k < words.size(); k++)
    entries.push_back(UserEntry{words[k], frequencyOf(k), std::string()});
  buildUserTrie(entries, d);
}

float expectedLogp(size_t k) { return static_cast<float>(log(frequencyOf(k)) - 20.0); }

TEST(ChildIndexTest, FindsEveryChildAlsoPastFullBuckets) {
  // Two first characters with 2,000 second characters each, and below a
  // few of those a third level: one node with many children (indexed) and
  // one with two (scanned).
  std::vector<std::vector<uint16_t>> words;
  for (uint16_t first : {uint16_t(100), uint16_t(7000)}) {
    for (uint16_t second = 1; second <= 2000; second++) words.push_back({first, second});
  }
  for (uint16_t third = 1; third <= 40; third++) words.push_back({100, 5, third});
  words.push_back({7000, 9, 3});
  words.push_back({7000, 9, 4});
  Dictionary d;
  buildWords(words, &d);

  // The premise: with 4,000 children in buckets of four filled half on
  // average, some bucket overflowed.
  size_t overflowed = 0;
  for (const ChildBucket& b : d.userTables.childIndex)
    overflowed += (b.parentFirst[0] & kOverflowed) != 0;
  ASSERT_GT(overflowed, 0u);

  for (size_t k = 0; k < words.size(); k++) {
    const std::vector<uint16_t>& w = words[k];
    EXPECT_EQ(lookupWord(d.user, w.data(), static_cast<int>(w.size())), expectedLogp(k))
        << "word " << k;
  }

  // Absent: a second character no word has, one under the other first
  // character's range, a third level under a word that has none, a third
  // character past those a node has, and a first character that starts
  // nothing.
  const std::vector<std::vector<uint16_t>> absent = {
      {100, 2001}, {100, 0}, {7000, 2500}, {100, 6, 1}, {100, 5, 41}, {7000, 9, 5}, {101, 1}};
  for (const std::vector<uint16_t>& w : absent) {
    EXPECT_EQ(lookupWord(d.user, w.data(), static_cast<int>(w.size())), kNonWord)
        << w[0] << " " << w[1];
  }
}

bool sameTable(const void* a, const void* b, size_t bytes) { return memcmp(a, b, bytes) == 0; }

// nlpe.dict holds each trie's root nodes and child index as the build lays
// them out; they must be exactly what the library builds from the same
// nodes, or a step down would miss words the dictionary has.
TEST(ChildIndexTest, FileHoldsTheIndexTheLibraryBuilds) {
  Dictionary d;
  const LineReport quiet = {nullptr, nullptr};
  ASSERT_EQ(kLoaded, loadDictionary(nlpe_test::systemDir().c_str(), quiet, &d))
      << nlpe_test::systemDir();
  for (const Trie* t : {&d.main, &d.regional}) {
    TrieStorage built;
    built.root.assign(t->root, t->root + kCharCount);
    built.nodes.assign(t->nodes, t->nodes + t->nodeCount);
    indexChildren(&built);
    const Trie view = built.view();
    ASSERT_EQ(view.bucketMask, t->bucketMask);
    EXPECT_TRUE(sameTable(view.rootNodes, t->rootNodes, sizeof(Node) * kCharCount));
    EXPECT_TRUE(
        sameTable(view.childIndex, t->childIndex, sizeof(ChildBucket) * (t->bucketMask + 1)));
  }
}

}  // namespace
}  // namespace nlpe
