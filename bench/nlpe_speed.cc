// The segmenter's speed alone, for any build of it: loads BIN/libNLPE.so
// with dlopen (so builds older than this program work too), loads the
// dictionary in BIN/system, and cuts every line of a GBK file ROUNDS times
// under one clock per round, with no output, no conversion and no timing
// per line.
// Prints the best round's M chars/s, by the clock and by processor time
// (steadier on a loaded machine), and a hash of every token end and tag,
// so that two builds can be checked for the same cut as well as timed.
//
// Usage: nlpe_speed BIN GBK_FILE [ROUNDS]
// bench/nlpe-speed-compare runs two builds' in turns.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "nlpe/gbk.h"

namespace {

using DictInit = int32_t (*)(const char*, int32_t, int32_t, int32_t, int32_t);
using WordSect = int32_t (*)(const char*, int32_t*, int32_t, int32_t, int32_t, uint16_t*, int32_t,
                             int32_t);

bool readFile(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Characters as the cut counts them: a lead byte and its trail are one.
uint64_t countChars(const std::string& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
  uint64_t chars = 0;
  for (size_t k = 0; k < s.size(); chars++) {
    int length;
    nlpe::classify(p + k, &length);
    k += static_cast<size_t>(length);
  }
  return chars;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: nlpe_speed BIN GBK_FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const std::string bin = argv[1];
  const int rounds = argc > 3 ? atoi(argv[3]) : 3;
  void* lib = dlopen((bin + "/libNLPE.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "nlpe_speed: %s\n", dlerror());
    return 1;
  }
  auto init = reinterpret_cast<DictInit>(dlsym(lib, "Dict_Init"));
  auto sect = reinterpret_cast<WordSect>(dlsym(lib, "HS_Word_Sect"));
  if (init == nullptr || sect == nullptr || init((bin + "/system").c_str(), 0, 0, 0, 0) != 1) {
    fprintf(stderr, "nlpe_speed: cannot load the segmenter or its dictionary from %s\n",
            bin.c_str());
    return 1;
  }
  std::string data;
  if (!readFile(argv[2], &data)) {
    fprintf(stderr, "nlpe_speed: cannot read %s\n", argv[2]);
    return 1;
  }
  // Lines as the cutter takes them: NUL-terminated, without their line end.
  std::vector<std::string> lines;
  uint64_t chars = 0;
  size_t longest = 0;
  for (size_t pos = 0; pos < data.size();) {
    size_t eol = data.find('\n', pos);
    size_t next = eol == std::string::npos ? data.size() : eol + 1;
    size_t stop = eol == std::string::npos ? data.size() : eol;
    if (stop > pos && data[stop - 1] == '\r') stop--;
    lines.emplace_back(data, pos, stop - pos);
    for (char& c : lines.back())
      if (c == '\0') c = '?';
    chars += countChars(lines.back());
    if (lines.back().size() > longest) longest = lines.back().size();
    pos = next;
  }
  std::vector<int32_t> ends(longest + 1);
  std::vector<uint16_t> tags(longest + 1);
  // One untimed round for the hash (it also warms the caches), then the
  // timed rounds: one clock each, around nothing but the cutting.
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over every end and tag
  for (const std::string& line : lines) {
    int32_t count = static_cast<int32_t>(line.size() + 1);
    if (sect(line.c_str(), ends.data(), count, 0, 0, tags.data(), 0, 0) != 1) {
      fprintf(stderr, "nlpe_speed: cutting failed\n");
      return 1;
    }
    for (int32_t k = 0; k < count && ends[k] != 0; k++) {
      hash = (hash ^ static_cast<uint32_t>(ends[k])) * 1099511628211ull;
      hash = (hash ^ tags[k]) * 1099511628211ull;
    }
    hash = (hash ^ 0xFFFFFFFFu) * 1099511628211ull;  // the line's end
  }
  double best = 0, bestCpu = 0;
  for (int r = 0; r < rounds; r++) {
    clock_t c0 = clock();
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& line : lines)
      sect(line.c_str(), ends.data(), static_cast<int32_t>(line.size() + 1), 0, 0, tags.data(), 0,
           0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = static_cast<double>(clock() - c0) / CLOCKS_PER_SEC;
    double speed = chars / seconds / 1e6;
    if (speed > best) best = speed;
    if (cpu > 0 && chars / cpu / 1e6 > bestCpu) bestCpu = chars / cpu / 1e6;
  }
  printf(
      "%.2f M chars/s best of %d rounds (by processor time %.2f), %llu characters, cut hash "
      "%016llx\n",
      best, rounds, bestCpu, static_cast<unsigned long long>(chars),
      static_cast<unsigned long long>(hash));
  return 0;
}
