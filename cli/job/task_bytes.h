// Tasks and outcomes as the bytes of worker frames (cli/workers/wire.h
// carries them without reading them).
#ifndef VELMORA_CLI_JOB_TASK_BYTES_H_
#define VELMORA_CLI_JOB_TASK_BYTES_H_

#include <string>

#include "cli/job/outcome.h"
#include "cli/job/settings.h"
#include "cli/job/task.h"
#include "velmora.h"

namespace velmora_cli {

std::string encodeTask(const Task& task);
bool decodeTask(const std::string& bytes, Task* task);
std::string encodeOutcome(const Outcome& outcome);
bool decodeOutcome(const std::string& bytes, Outcome* outcome);

// A worker's work: an encoded task run on `engine` to an encoded outcome.
std::string runEncodedJob(VelmoraEngine* engine, const std::string& task, const Settings& settings);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_TASK_BYTES_H_
