// A process that has never loaded a dictionary: the segmenter refuses to cut,
// also after a load that failed.
#include <gtest/gtest.h>

#include "nlpe/nlpe.h"

namespace {

TEST(NlpeUnloaded, CutsNothingUntilADictionaryLoads) {
  int32_t ends[4] = {0};
  uint16_t tags[4] = {0};
  EXPECT_EQ(0, HS_Word_Sect("ab", ends, 4, -1, 1, tags, 2048, 0));
  EXPECT_EQ(0, Dict_Init("no-such-folder-anywhere", 100, 200, 1048576, 4));
  EXPECT_EQ(0, HS_Word_Sect("ab", ends, 4, -1, 1, tags, 2048, 0));
  EXPECT_EQ(0, ends[0]);
}

}  // namespace
