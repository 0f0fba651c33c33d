// Worker processes for batches. The library holds one engine per process
// and takes no locks, so parallel work means separate processes. The policy
// (cli/workers/pool.h) is the same on every system; this is the part each system
// has its own of: starting workers, moving bytes, waiting for input.
#ifndef VELMORA_CLI_WORKERS_PROCESS_H_
#define VELMORA_CLI_WORKERS_PROCESS_H_

#include <stddef.h>

#include <functional>
#include <string>

#include "cli/workers/pool.h"

namespace velmora_cli {

// Yields the next task as bytes; false when there are no more.
using NextTask = std::function<bool(std::string* task)>;
// Turns a task into a result; runs inside a worker.
using Work = std::function<std::string(const std::string& task)>;
// Takes the results, in the order of the tasks; runs in the calling process.
using Emit = std::function<void(const std::string& result)>;
// Result for a task that failed without one (cli/workers/pool.h says when).
using Lost = std::function<std::string(const std::string& task, const std::string& why)>;
// A line for standard error about the workers themselves.
using Note = std::function<void(const std::string& message)>;

struct WorkerPlan {
  // The pool's limits: its number of workers and what each may hold.
  PoolPlan pool;
  // What a worker started afresh needs to rebuild its settings (see below).
  std::string setup;
};

struct TaskInput {
  NextTask next;
  // Whether the next call of `next` may wait on standard input (empty:
  // never). Then it is called only when standard input has bytes or has
  // ended, and every result finished meanwhile is emitted at once: a client
  // that writes one line and waits for its answer gets it.
  std::function<bool()> readsStandardInput;
};

// Runs `work` over all tasks in `plan.pool.workers` worker processes under the
// pool's policy (cli/workers/pool.h), handing results to `emit` in task order as
// soon as each and all before it are known; a worker that cannot be started
// leaves the others to do the work, and when none is left this process runs
// `work` itself. Each of these gets a line through `note`.
//
// Where there is fork (POSIX), the workers are forked from this process,
// which must be single-threaded and have flushed its streams; `setup` is not
// used. Elsewhere (Windows) each worker is this program started again with
// kWorkerArgument as its only argument: it must call serveAsWorker, which
// receives `setup` before the tasks.
void runInWorkers(const WorkerPlan& plan, const TaskInput& input, const Work& work,
                  const Emit& emit, const Lost& lost, const Note& note);

// The first and only argument of a program started as a worker.
extern const char kWorkerArgument[];

// Builds a worker's Work from the setup bytes; false (with a message on
// standard error) when it cannot.
using Setup = std::function<bool(const std::string& setup, Work* work)>;

// The body of a program started with kWorkerArgument: reads the setup frame
// from standard input, then serves tasks from standard input with results on
// standard output until the input ends. Returns false when `setup` failed or
// the pipes broke.
bool serveAsWorker(const Setup& setup);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_PROCESS_H_
