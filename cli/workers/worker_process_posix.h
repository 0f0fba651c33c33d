// Starting and stopping one worker process on POSIX: the pipe pair, the
// fork and the child's side, for the batch pool (process_posix.cc).
#ifndef VELMORA_CLI_WORKERS_WORKER_PROCESS_POSIX_H_
#define VELMORA_CLI_WORKERS_WORKER_PROCESS_POSIX_H_

#include <sys/types.h>

#include <string>

#include "cli/workers/process.h"

namespace velmora_cli {

struct WorkerProcess {
  pid_t pid = -1;
  int toChild = -1;    // the parent writes task frames here
  int fromChild = -1;  // and reads the worker's frames here
};

// Forks a worker that serves task frames with `work` (cli/workers/pipe.h) until its
// input ends, then exits without running exit handlers. The child takes
// signals with an empty mask and keeps, besides the standard streams, only
// its own two pipe ends: a worker's death closes them for good, and no
// other worker's pipe, socket or file stays open in it. The parent's ends
// are blocking. False, with `error` set and nothing left open, when a pipe
// or the process cannot be made.
bool startWorkerProcess(const Work& work, WorkerProcess* worker, std::string* error);

// Closes the parent's pipe ends (a worker still running sees its input
// end), waits for the worker and clears `worker`. Says how it ended:
// "killed by signal N (NAME)", "exit status N", or "ended" when that is not
// known; `killed` (if given) tells whether it was a signal.
std::string stopWorkerProcess(WorkerProcess* worker, bool* killed = nullptr);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_WORKER_PROCESS_POSIX_H_
