#include "cli/job/segmenter_setup.h"

#include <cstdio>

#include "nlpe/dictionary_check.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

namespace {

void reportLine(void*, const char* file, int32_t line, const char* reason) {
  std::fprintf(stderr, "velmora: warning: %s:%d: line skipped: %s\n", file, static_cast<int>(line),
               reason);
}

}  // namespace

bool setUpSegmenter(const Options& o, bool reports, std::string* error) {
  NLPE_SetLineReport(reports ? reportLine : nullptr, nullptr);
  NLPE_SetHmm(o.hmm ? 1 : 0);
  for (const std::string& file : o.userDicts) {
    if (NLPE_LoadUserDict(file.c_str()) < 0) {
      *error =
          "cannot use user dictionary " + file + ": " + nlpe::describeLoadError(NLPE_LastError());
      return false;
    }
  }
  return true;
}

void stopLineReports() { NLPE_SetLineReport(nullptr, nullptr); }

}  // namespace velmora_cli
