// One run of summarize or keywords over the command's inputs: the tasks
// from the inputs, each run as a job in this process or in worker
// processes, and the outcomes written in task order with the progress line.
#ifndef VELMORA_CLI_BATCH_RUN_H_
#define VELMORA_CLI_BATCH_RUN_H_

#include <atomic>
#include <string>

#include "cli/input/task_source.h"
#include "cli/job/engine.h"
#include "cli/job/outcome.h"
#include "cli/job/settings.h"
#include "cli/options.h"
#include "cli/system/progress.h"
#include "cli/system/standard_output.h"

namespace velmora_cli {

class BatchRun {
 public:
  // `settings` as loadSettings gives them (the run decides `headers`);
  // `engine` is open, on a segmenter already set up.
  BatchRun(const Options& options, const Settings& settings, Engine engine, OutputState* output);
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // Runs every task and returns the exit status.
  int run();

 private:
  void runHere();
  void runInWorkerProcesses(int jobs);

  // A worker's work, or this process's when no worker is left: an encoded
  // task to an encoded outcome.
  std::string workOn(const std::string& task);
  // The outcome of a task whose workers ended on it.
  std::string lost(const std::string& task, const std::string& why);
  // An outcome as it arrives from a worker.
  void emitBytes(const std::string& outcome);
  // Writes an outcome: its messages, then its output.
  void emit(const Outcome& outcome);
  // A line about the workers themselves.
  void noteWorkers(const std::string& message);

  const Options& options_;
  Settings settings_;
  Engine engine_;
  std::string engineError_;
  OutputState* output_;
  TaskSource source_;
  Progress progress_;
  bool anyFailed_ = false;
  bool firstBlock_ = true;
  // The input may be read on a thread of its own (Windows): it learns that
  // the output stopped through this flag alone.
  std::atomic<bool> outputStopped_{false};
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_BATCH_RUN_H_
