#include "cli/batch_run.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cli/exit_status.h"
#include "cli/job/run_job.h"
#include "cli/job/task_bytes.h"
#include "cli/system/host.h"
#include "cli/system/note.h"
#include "cli/worker_mode.h"
#include "cli/workers/process.h"

namespace velmora_cli {

BatchRun::BatchRun(const Options& options, const Settings& settings, Engine engine,
                   OutputState* output)
    : options_(options),
      settings_(settings),
      engine_(std::move(engine)),
      output_(output),
      source_(options.inputs, options.jsonl, options.stdinName, options.firstLine),
      progress_(progressWanted(options.progress, stderrIsTerminal(), std::getenv("TERM")),
                terminalColumns(), source_.knownDocuments(), source_.knownBytes()) {
  settings_.headers = !options.json && !options.jsonl && source_.several();
}

int BatchRun::run() {
  int jobs = options_.jobs == 0 ? processorCount() : options_.jobs;
  if (jobs == 1) {
    runHere();
  } else {
    runInWorkerProcesses(jobs);
  }
  progress_.finish();
  engine_.reset();
  return anyFailed_ || output_->failed ? kExitFailed : kExitOk;
}

void BatchRun::runHere() {
  Task task;
  while (outputOpen(*output_) && source_.next(&task)) emit(runJob(engine_.get(), task, settings_));
}

void BatchRun::runInWorkerProcesses(int jobs) {
  std::fflush(stdout);
  std::fflush(stderr);
  TaskInput input;
  input.next = [this](std::string* bytes) {
    Task task;
    if (outputStopped_ || !source_.next(&task)) return false;
    *bytes = encodeTask(task);
    return true;
  };
  input.readsStandardInput = [this]() { return source_.nextReadsStandardInput(); };
  // Each worker opens its own engine on its first document. One opened here
  // before the fork would be shared copy-on-write, and every page a worker
  // writes would be copied (with a TLB flush) from under the others. This
  // process opens one again only if it must run a task itself.
  engine_.reset();
  WorkerPlan plan;
  plan.pool.workers = jobs;
  plan.setup = workerSetup(settings_.headers, options_);
  runInWorkers(
      plan, input, [this](const std::string& task) { return workOn(task); },
      [this](const std::string& outcome) { emitBytes(outcome); },
      [this](const std::string& task, const std::string& why) { return lost(task, why); },
      [this](const std::string& message) { noteWorkers(message); });
}

std::string BatchRun::workOn(const std::string& bytes) {
  if (!engine_) engine_ = openEngine(&engineError_, false);
  if (!engine_) return lost(bytes, engineError_);
  return runEncodedJob(engine_.get(), bytes, settings_);
}

std::string BatchRun::lost(const std::string& bytes, const std::string& why) {
  Task task;
  decodeTask(bytes, &task);
  return encodeOutcome(failedTask(task, why, settings_));
}

void BatchRun::emitBytes(const std::string& bytes) {
  Outcome outcome;
  if (!decodeOutcome(bytes, &outcome)) {
    outcome.kind = Outcome::kRefused;
    outcome.message = noteLine("a result arrived damaged");
  }
  emit(outcome);
  if (!outputOpen(*output_)) outputStopped_ = true;
}

void BatchRun::emit(const Outcome& outcome) {
  // Once the output stopped, outcomes still arriving from workers count for
  // nothing: the run ends as it would have with one job.
  if (!outputOpen(*output_)) return;
  progress_.add(outcome.size, outcome.failed());
  if (outcome.failed()) anyFailed_ = true;
  if (!outcome.message.empty()) {
    progress_.clear();
    std::fputs(outcome.message.c_str(), stderr);
  }
  if (outcome.output.empty()) return;
  std::string block = settings_.headers && !firstBlock_ ? "\n" + outcome.output : outcome.output;
  firstBlock_ = false;
  // JSON results stream line by line.
  writeOutput(block.data(), block.size(), settings_.json || settings_.jsonl, output_);
}

void BatchRun::noteWorkers(const std::string& message) {
  progress_.clear();
  note("--jobs: " + message);
}

}  // namespace velmora_cli
