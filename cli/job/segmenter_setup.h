// The segmenter's switches and the user's own words, given on the command
// line (--hmm, --user-dict). The segmenter keeps them for every later load
// of its dictionary, so each process sets them once, before the library
// starts; a forked worker inherits them.
#ifndef VELMORA_CLI_JOB_SEGMENTER_SETUP_H_
#define VELMORA_CLI_JOB_SEGMENTER_SETUP_H_

#include <string>

#include "cli/job/settings.h"

namespace velmora_cli {

// Sets the HMM switch and loads each --user-dict file in order. With
// `reports`, every skipped user-dictionary line (of these files and of the
// dictionary folder's user.dict, when the library loads it) is named on
// standard error as "FILE:LINE: line skipped: REASON"; without, skipped
// lines go unsaid (a worker: the parent said them). On a file that cannot
// be read returns false with a message naming it.
bool setUpSegmenter(const SegmenterSettings& settings, bool reports, std::string* error);

// No more line reports in this process: a worker's load of the dictionary
// must not repeat what the parent said.
void stopLineReports();

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_SEGMENTER_SETUP_H_
