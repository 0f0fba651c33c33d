/*
 * Applies the command line's segmenter settings in order. It first installs or clears the
 * skipped-line reporter, then sets the HMM switch, then loads each user dictionary and stops at
 * the first one that fails.
 */
#include "cli/job/segmenter_setup.h"

#include "cli/system/note.h"
#include "nlpe/dictionary_check.h"
#include "nlpe/nlpe.h"

namespace velmora_cli {

namespace {

// The context pointer is ignored, and each skipped line becomes one warning in the form FILE:LINE:
// line skipped: REASON.
void reportLine(void*, const char* file, int32_t line, const char* reason) {
  warn(std::string(file) + ":" + std::to_string(line) + ": line skipped: " + reason);
}

}  // namespace

bool setUpSegmenter(const SegmenterSettings& o, bool reports, std::string* error) {
  NLPE_SetLineReport(reports ? reportLine : nullptr, nullptr);
  NLPE_SetHmm(o.hmm ? 1 : 0);
  // Dictionaries load in the order given, so a failure names the first bad file and leaves any
  // later ones unloaded.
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
