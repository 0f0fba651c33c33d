// The settings from the command line: the one place where Options become
// the settings of the job, the segmenter and the service.
#ifndef VELMORA_CLI_SETTINGS_FROM_OPTIONS_H_
#define VELMORA_CLI_SETTINGS_FROM_OPTIONS_H_

#include "cli/job/settings.h"
#include "cli/options.h"
#include "cli/service/serve.h"

namespace velmora_cli {

// The settings `o` asks for, but `headers` (which depends on the inputs)
// and `structs` (which come from files).
Settings settingsOf(const Options& o);

// settingsOf(o) with the structured data of --struct and --struct-file
// loaded as GBK. Each --struct argument and each struct file is one input,
// read in one encoding. Notes about replaced characters only when `notes`
// is set (a worker started afresh would repeat them). False, with the
// message written, when a struct file cannot be read or a text converted.
bool loadSettings(const Options& o, bool notes, Settings* settings);

SegmenterSettings segmenterSettingsOf(const Options& o);

// What `velmora serve` takes from the command line.
ServeSettings serveSettingsOf(const Options& o);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SETTINGS_FROM_OPTIONS_H_
