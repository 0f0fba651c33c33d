// A process that has never loaded a dictionary: the segmenter refuses to cut,
// also after a load that failed.
#include <gtest/gtest.h>

#include "nlpe/nlpe.h"

namespace {

TEST(NlpeUnloaded, CutsNothingUntilADictionaryLoads) {
  int32_t ends[4] = {0};
  uint16_t tags[4] = {0};
  EXPECT_EQ(0, nlpe::wordSect("ab", ends, 4, tags));
  EXPECT_EQ(0, nlpe::dictInit("no-such-folder-anywhere"));
  EXPECT_EQ(0, nlpe::wordSect("ab", ends, 4, tags));
  EXPECT_EQ(0, ends[0]);
  NLPE_Token tokens[4];
  EXPECT_EQ(-1, NLPE_Cut("ab", -1, NLPE_MODE_DEFAULT, 0, tokens, 4));
  EXPECT_EQ(NLPE_ERROR_NO_DICTIONARY, NLPE_LastError());
  EXPECT_EQ(0, NLPE_TotalFrequency());
  EXPECT_EQ(0, NLPE_WordFrequency("ab", NLPE_ENCODING_UTF8));
}

}  // namespace
