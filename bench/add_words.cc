// The cost of adding user words one call at a time, for any build of the
// segmenter: loads BIN/libNLPE.so with dlopen (so older builds work too)
// and the dictionary in BIN/system, adds COUNT distinct three-character
// words with NLPE_AddWord, then cuts one short text, and prints the time of
// the whole (words are taken in by the first cut in newer builds, at each
// call in older ones).
//
// Usage: add_words BIN COUNT [FREQUENCY]   (FREQUENCY < 0: none given)
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

namespace {

using DictInit = int32_t (*)(const char*, int32_t, int32_t, int32_t, int32_t);
using WordSect = int32_t (*)(const char*, int32_t*, int32_t, int32_t, int32_t, uint16_t*, int32_t,
                             int32_t);
using AddWord = int32_t (*)(const char*, int32_t, int64_t);

// Word k: three CJK ideographs from U+4E00 on, in UTF-8.
std::string word(int k) {
  std::string w;
  for (int c = 0; c < 3; c++) {
    const unsigned cp = 0x4E00 + static_cast<unsigned>((k * 3 + c) * 7 % 20000);
    w += static_cast<char>(0xE0 | (cp >> 12));
    w += static_cast<char>(0x80 | ((cp >> 6) & 63));
    w += static_cast<char>(0x80 | (cp & 63));
  }
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: add_words BIN COUNT [FREQUENCY]\n");
    return 2;
  }
  const std::string bin = argv[1];
  const int count = atoi(argv[2]);
  const int64_t frequency = argc > 3 ? atoll(argv[3]) : -1;
  void* nlpe = dlopen((bin + "/libNLPE.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (nlpe == nullptr) {
    fprintf(stderr, "add_words: %s\n", dlerror());
    return 1;
  }
  auto dictInit = reinterpret_cast<DictInit>(dlsym(nlpe, "Dict_Init"));
  auto wordSect = reinterpret_cast<WordSect>(dlsym(nlpe, "HS_Word_Sect"));
  auto addWord = reinterpret_cast<AddWord>(dlsym(nlpe, "NLPE_AddWord"));
  if (dictInit == nullptr || wordSect == nullptr || addWord == nullptr ||
      dictInit((bin + "/system").c_str(), 100, 200, 1048576, 4) != 1) {
    fprintf(stderr, "add_words: no segmenter or dictionary in %s\n", bin.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < count; k++) addWord(word(k).c_str(), 1 /* UTF-8 */, frequency);
  int32_t ends[16] = {0};
  uint16_t tags[16] = {0};
  const int32_t cut = wordSect("\xD6\xD0\xCE\xC4", ends, 16, -1, 1, tags, 2048, 0);  // zhong wen
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%d words added one call at a time (frequency %lld) and a cut: %.3f s%s\n", count,
         static_cast<long long>(frequency), seconds, cut == 1 ? "" : " (the cut failed)");
  return 0;
}
