/*
 * Runs the summarize and keywords commands. Settings are loaded with notes on. When a fail reason
 * is set, every task is written out as failed without opening the library. Otherwise the segmenter
 * is set up and an engine opened before the whole run is handed to BatchRun. Settings, setup and
 * forced failure each return their own exit status.
 */
#include "cli/summarize_command.h"

#include <cstdio>
#include <string>
#include <utility>

#include "cli/batch_run.h"
#include "cli/exit_status.h"
#include "cli/input/task_source.h"
#include "cli/job/engine.h"
#include "cli/job/run_job.h"
#include "cli/job/segmenter_setup.h"
#include "cli/job/settings.h"
#include "cli/settings_from_options.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

// Every task fails with `reason`, unsummarized: no library needed, each
// record's error line is all there is to write.
int failEveryTask(const Options& o, const Settings& s, const std::string& reason,
                  OutputState* output) {
  // Tasks come from the same inputs, JSONL flag, stdin name and first line as a real run reads.
  TaskSource source(o.inputs, o.jsonl, o.stdinName, o.firstLine);
  Task task;
  // Stops as soon as the output is closed, so no further tasks are read.
  while (outputOpen(*output) && source.next(&task)) {
    Outcome r = failedTask(task, reason, s);
    // A task that is already an error reports its own message instead of the shared reason.
    if (task.kind == Task::kError) r = failedTask(task, task.payload, s);
    if (!r.message.empty()) std::fputs(r.message.c_str(), stderr);
    writeOutput(r.output.data(), r.output.size(), true, output);
  }
  return kExitFailed;
}

}  // namespace

int runSummarize(const Options& o, OutputState* output) {
  Settings s;
  if (!loadSettings(o, true, &s)) return kExitUsage;
  if (!o.failReason.empty()) return failEveryTask(o, s, o.failReason, output);
  std::string error;
  Engine engine;
  // The engine is opened only once the segmenter is set up; whichever step fails, its message is
  // noted and the run ends with the setup status.
  if (!setUpSegmenter(segmenterSettingsOf(o), true, &error) || !(engine = openEngine(&error))) {
    note(error);
    return kExitSetup;
  }
  // BatchRun takes ownership of the engine for the rest of the run.
  BatchRun run(o, s, std::move(engine), output);
  return run.run();
}

}  // namespace velmora_cli
