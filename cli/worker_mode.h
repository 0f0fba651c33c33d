// A batch worker started afresh (where there is no fork): the program run
// with kWorkerArgument, which rebuilds the batch's settings from the setup
// its parent sends and then runs the tasks that arrive.
#ifndef VELMORA_CLI_WORKER_MODE_H_
#define VELMORA_CLI_WORKER_MODE_H_

#include <string>

#include "cli/options.h"

namespace velmora_cli {

// What such a worker needs: the headers choice, then the command and the
// options the option table marks for workers.
std::string workerSetup(bool headers, const Options& o);

// The body of the worker mode; returns the exit status.
int runWorkerMode();

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKER_MODE_H_
