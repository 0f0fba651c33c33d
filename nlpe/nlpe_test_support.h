// What the segmenter's tests share: the dictionary folder the build puts
// beside them, and GBK test text written as UTF-8.
#ifndef NLPE_NLPE_TEST_SUPPORT_H_
#define NLPE_NLPE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nlpe/gbk_utf8.h"
#include "platform/dictionary_folder.h"
#include "platform/exe_path.h"

namespace nlpe_test {

// The dictionary folder beside the test executable.
inline std::string systemDir() {
  char path[velmora::kPathBufferSize];
  if (velmora::executablePath(path, sizeof path) == 0 ||
      !velmora::makeDictionaryDirectory(path, sizeof path, velmora::kPathSeparator))
    return "system";
  return path;
}

// The GBK bytes of UTF-8 test text. Test text holds only characters GBK
// has: one it lacks would turn into '?'.
inline std::string gbk(const std::string& utf8) {
  std::string out;
  std::vector<int32_t> origin;
  nlpe::utf8ToGbk(utf8.data(), utf8.size(), &out, &origin);
  EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '?'), std::count(out.begin(), out.end(), '?'))
      << "not GBK: " << utf8;
  return out;
}

}  // namespace nlpe_test

#endif  // NLPE_NLPE_TEST_SUPPORT_H_
