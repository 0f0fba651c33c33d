// nlpe-cut: prints each input line's tokens separated by single spaces.
//
//   nlpe-cut [--encoding utf-8|gbk] [--dict DIR] [--user-dict FILE]...
//            [--hmm|--no-hmm] [--no-fold] [--mode default|search|all] [--tags]
//            [--bench] [FILE]
//
// Reads FILE (or stdin), one output line per input line. UTF-8 input is
// converted to GBK for cutting and the tokens are printed as the original
// UTF-8 bytes. The dictionary comes from DIR, by default the folder the
// library would use (VELMORA_DICT_DIR, else "system" beside this program),
// or the installed one (share/velmora/system) when neither is there.
// --user-dict adds a user dictionary (UTF-8 or GBK) after the folder's
// user.dict; every skipped line is named on stderr. --hmm turns on the
// character HMM, --no-fold looks traditional characters up as they are.
// --mode search and --mode all print NLPE_Cut's tokens of those modes
// (jieba's cut_for_search and cut_all), --tags prints each as word/tag.
// --bench reports the dictionary load time and the cutting throughput on
// stderr. A failed write (a full disk) ends it with status 1.
#include <errno.h>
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

const char kUsage[] =
    "usage: nlpe-cut [--encoding utf-8|gbk] [--dict DIR] [--user-dict FILE]...\n"
    "                [--hmm|--no-hmm] [--no-fold] [--mode default|search|all] [--tags]\n"
    "                [--bench] [FILE]\n"
    "Cuts each line of FILE (or stdin) into words, printed separated by spaces.\n"
    "  --encoding E      input encoding, utf-8 (default) or gbk; output is the same\n"
    "  --dict DIR        dictionary folder (default: VELMORA_DICT_DIR, else system/\n"
    "                    beside this program)\n"
    "  --user-dict FILE  add the words of FILE (jieba's format, UTF-8 or GBK)\n"
    "  --hmm, --no-hmm   join unknown words with the character HMM (default: off)\n"
    "  --no-fold         look traditional characters up as they are\n"
    "  --mode M          default (the default), search (words and their dictionary\n"
    "                    2- and 3-grams) or all (every dictionary word), as jieba's\n"
    "                    cut, cut_for_search and cut_all\n"
    "  --tags            print each token as word/tag (jieba's part-of-speech tags)\n"
    "  --bench           report load time and throughput on stderr\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

// Names a skipped user dictionary line on stderr.
void reportLine(void*, const char* file, int32_t line, const char* reason) {
  fprintf(stderr, "nlpe-cut: warning: %s:%d: line skipped: %s\n", file, static_cast<int>(line),
          reason);
}

bool writeOut(const std::string& out) {
  return out.empty() || fwrite(out.data(), 1, out.size(), stdout) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
  bool utf8 = true, bench = false, hmm = false, fold = true, withTags = false;
  int32_t mode = NLPE_MODE_DEFAULT;
  std::string dictDir = defaultDictDir();
  std::vector<const char*> userDicts;
  const char* input = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
    } else if (strcmp(argv[i], "--user-dict") == 0 && i + 1 < argc) {
      userDicts.push_back(argv[++i]);
    } else if (strcmp(argv[i], "--hmm") == 0 || strcmp(argv[i], "--no-hmm") == 0) {
      hmm = argv[i][2] == 'h';
    } else if (strcmp(argv[i], "--no-fold") == 0) {
      fold = false;
    } else if (strcmp(argv[i], "--tags") == 0) {
      withTags = true;
    } else if (strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
      const char* m = argv[++i];
      if (strcmp(m, "default") == 0) {
        mode = NLPE_MODE_DEFAULT;
      } else if (strcmp(m, "search") == 0) {
        mode = NLPE_MODE_SEARCH;
      } else if (strcmp(m, "all") == 0) {
        mode = NLPE_MODE_ALL;
      } else {
        return usage();
      }
    } else if (strcmp(argv[i], "--encoding") == 0 && i + 1 < argc) {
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
  NLPE_SetLineReport(reportLine, nullptr);
  NLPE_SetHmm(hmm);
  NLPE_SetFolding(fold);
  if (dictDir.empty()) {
    fprintf(stderr,
            "nlpe-cut: no dictionary folder: VELMORA_DICT_DIR is unusable or this "
            "program's folder is unknown; pass --dict DIR\n");
    return 1;
  }
  if (!nlpe::succeeded(nlpe::dictInit(dictDir.c_str()))) {
    nlpe::DictionaryProblem problem = nlpe::diagnoseFailedLoad(dictDir, NLPE_LastError());
    fprintf(stderr, "nlpe-cut: %s\n", nlpe::describeDictionaryProblem(problem, dictDir).c_str());
    return 1;
  }
  std::string leftOut = nlpe::userDictionaryProblem(dictDir);
  if (!leftOut.empty()) {
    fprintf(stderr, "nlpe-cut: warning: user.dict left out (%s) in %s\n", leftOut.c_str(),
            dictDir.c_str());
  }
  for (const char* file : userDicts) {
    if (NLPE_LoadUserDict(file) < 0) {
      fprintf(stderr, "nlpe-cut: cannot use user dictionary %s: %s\n", file,
              nlpe::describeLoadError(NLPE_LastError()));
      return 1;
    }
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
  std::vector<NLPE_Token> tokens;
  // Without a mode or tags, the two exports every caller uses cut.
  const bool tokenCut = mode != NLPE_MODE_DEFAULT || withTags;
  // The cut is timed by the clock alone: the clock is read without entering
  // the system, while reading the processor time around every line (a
  // system call) cost the cut part of its cached dictionary and skewed it.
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
    int32_t result;
    Clock::time_point c0 = Clock::now();
    if (tokenCut) {
      const int32_t length = static_cast<int32_t>(gbk.size());
      result = NLPE_Cut(gbk.data(), length, mode, withTags, tokens.data(),
                        static_cast<int32_t>(tokens.size()));
      if (result > static_cast<int32_t>(tokens.size())) {
        tokens.resize(static_cast<size_t>(result));
        result = NLPE_Cut(gbk.data(), length, mode, withTags, tokens.data(), result);
      }
      count = result < 0 ? 0 : static_cast<size_t>(result);
      result = result >= 0;
    } else {
      ends.assign(count, 0);
      tags.assign(count, nlpe::kTagFill);
      result = nlpe::wordSect(gbk.c_str(), ends.data(), static_cast<int32_t>(count), tags.data());
    }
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
    for (size_t k = 0; tokenCut && k < count; k++) {
      const NLPE_Token& t = tokens[k];
      if (k > 0) out.push_back(' ');
      if (utf8) {
        out.append(line + origin[t.start], origin[t.end] - origin[t.start]);
      } else {
        out.append(gbk, t.start, t.end - t.start);
      }
      if (withTags) {
        out.push_back('/');
        out.append(t.tag);
      }
    }
    int32_t start = 0;
    for (size_t k = 0; !tokenCut && k < count && ends[k] != 0; k++) {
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
      if (!writeOut(out)) break;
      out.clear();
    }
    pos = next;
  }
  if (!writeOut(out) || fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "nlpe-cut: cannot write the output: %s\n", strerror(errno));
    return 1;
  }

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
