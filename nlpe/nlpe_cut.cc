// nlpe-cut: prints each input line's tokens separated by single spaces.
//
//   nlpe-cut [--encoding utf-8|gbk] [--dict DIR] [--bench] [FILE]
//
// Reads FILE (or stdin), one output line per input line. UTF-8 input is
// converted to GBK for cutting and the tokens are printed as the original
// UTF-8 bytes. The dictionary comes from DIR, by default the folder the
// library would use (VELMORA_DICT_DIR, else "system" beside this program),
// or the installed one (share/velmora/system) when neither is there.
// --bench reports the dictionary load time and the cutting throughput on
// stderr. Uses only the two exports.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "nlpe/dictionary_check.h"
#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "nlpe/nlpe.h"
#include "platform/dictionary_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool readAll(FILE* f, std::string* out) {
  char buf[1 << 16];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !ferror(f);
}

// The folder a command uses (platform/dictionary_folder.h), in the narrow
// form the segmenter opens. Empty when the variable is unusable or the
// program's path cannot be had.
std::string defaultDictDir() {
  char path[velmora::kPathBufferSize];
  bool installed = false;
  if (!velmora::commandDictionaryFolder(path, sizeof path, velmora::kNarrowPath, &installed))
    return std::string();
  return path;
}

int usage() {
  fprintf(stderr, "usage: nlpe-cut [--encoding utf-8|gbk] [--dict DIR] [--bench] [FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool utf8 = true, bench = false;
  std::string dictDir = defaultDictDir();
  const char* input = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--encoding") == 0 && i + 1 < argc) {
      const char* e = argv[++i];
      if (strcmp(e, "utf-8") == 0 || strcmp(e, "utf8") == 0) {
        utf8 = true;
      } else if (strcmp(e, "gbk") == 0) {
        utf8 = false;
      } else {
        return usage();
      }
    } else if (strcmp(argv[i], "--dict") == 0 && i + 1 < argc) {
      dictDir = argv[++i];
    } else if (strcmp(argv[i], "--bench") == 0) {
      bench = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else if (input == nullptr) {
      input = argv[i];
    } else {
      return usage();
    }
  }

  Clock::time_point t0 = Clock::now();
  if (dictDir.empty()) {
    fprintf(stderr,
            "nlpe-cut: no dictionary folder: VELMORA_DICT_DIR is unusable or this "
            "program's folder is unknown; pass --dict DIR\n");
    return 1;
  }
  if (!nlpe::succeeded(nlpe::dictInit(dictDir.c_str()))) {
    fprintf(stderr, "nlpe-cut: %s\n",
            nlpe::describeDictionaryProblem(nlpe::diagnoseDictionary(dictDir), dictDir).c_str());
    return 1;
  }
  std::string leftOut = nlpe::userDictionaryProblem(dictDir);
  if (!leftOut.empty()) {
    fprintf(stderr, "nlpe-cut: warning: user.dict left out (%s) in %s\n", leftOut.c_str(),
            dictDir.c_str());
  }
  double loadSeconds = seconds(Clock::now() - t0);

  std::string data;
  FILE* in = input ? fopen(input, "rb") : stdin;
  if (in == nullptr || !readAll(in, &data)) {
    fprintf(stderr, "nlpe-cut: cannot read %s\n", input ? input : "stdin");
    return 1;
  }
  if (input) fclose(in);

  std::string gbk, out;
  std::vector<int32_t> origin, ends;
  std::vector<uint16_t> tags;
  Clock::duration cutTime{};
  uint64_t chars = 0, bytes = 0;
  for (size_t pos = 0; pos < data.size();) {
    size_t eol = data.find('\n', pos);
    size_t next = eol == std::string::npos ? data.size() : eol + 1;
    size_t stop = eol == std::string::npos ? data.size() : eol;
    if (stop > pos && data[stop - 1] == '\r') stop--;
    const char* line = data.data() + pos;
    size_t len = stop - pos;
    gbk.clear();
    origin.clear();
    if (utf8) {
      nlpe::utf8ToGbk(line, len, &gbk, &origin);
    } else {
      gbk.assign(line, len);
      for (char& c : gbk) {
        if (c == '\0') c = '?';  // the cutter stops at a NUL
      }
    }
    size_t count = gbk.size() + 1;
    ends.assign(count, 0);
    tags.assign(count, nlpe::kTagFill);
    Clock::time_point c0 = Clock::now();
    int32_t result =
        nlpe::wordSect(gbk.c_str(), ends.data(), static_cast<int32_t>(count), tags.data());
    cutTime += Clock::now() - c0;
    if (!nlpe::succeeded(result)) {
      fprintf(stderr, "nlpe-cut: cutting failed\n");
      return 1;
    }
    bytes += gbk.size();
    const unsigned char* g = reinterpret_cast<const unsigned char*>(gbk.c_str());
    for (size_t k = 0; k < gbk.size(); chars++) {
      int length;
      nlpe::classify(g + k, &length);
      k += length;
    }
    int32_t start = 0;
    for (size_t k = 0; k < count && ends[k] != 0; k++) {
      if (k > 0) out.push_back(' ');
      if (utf8) {
        out.append(line + origin[start], origin[ends[k]] - origin[start]);
      } else {
        out.append(gbk, start, ends[k] - start);
      }
      start = ends[k];
    }
    out.push_back('\n');
    if (out.size() > (1 << 20)) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    pos = next;
  }
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);

  if (bench) {
    double s = seconds(cutTime);
    fprintf(stderr,
            "nlpe-cut: dictionary load %.2f ms; cut %llu characters (%llu GBK bytes) in %.3f s: "
            "%.2f M chars/s, %.2f MB/s\n",
            loadSeconds * 1e3, static_cast<unsigned long long>(chars),
            static_cast<unsigned long long>(bytes), s, s > 0 ? chars / s / 1e6 : 0.0,
            s > 0 ? bytes / s / 1e6 : 0.0);
  }
  return 0;
}
