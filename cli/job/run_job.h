// One job: a document summarized (or its keywords made) on an engine handle
// of the library (Velmora_Summarize and Velmora_SummarizeReport on a GBK
// engine), the same for every host: the batch in process, batch workers,
// the service and the fuzzers.
#ifndef VELMORA_CLI_JOB_RUN_JOB_H_
#define VELMORA_CLI_JOB_RUN_JOB_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "cli/job/document.h"
#include "cli/job/engine.h"
#include "cli/job/outcome.h"
#include "cli/job/settings.h"
#include "cli/job/task.h"
#include "velmora.h"

namespace velmora_cli {

// Why a document has no keywords when the library could not make them.
extern const char kKeywordTableMissing[];

// Reads `task` and runs it on `engine`. Never throws; every failure is an
// outcome of its kind with its message, running out of memory included (it
// costs this document only).
Outcome runJob(VelmoraEngine* engine, const Task& task, const Settings& settings);

// The same for a document already read (readJsonDocument), whose structured
// data had `structReplaced` characters GBK cannot hold; `inputBytes` is the
// outcome's size.
Outcome runDocument(VelmoraEngine* engine, Document* doc, size_t structReplaced,
                    const Settings& settings, uint64_t inputBytes);

// The refused outcome of a task that never ran (its worker died, or the
// command was told to fail it), with the task's JSONL id when the line has
// one.
Outcome failedTask(const Task& task, const std::string& why, const Settings& settings);

// The summary buffer for a document of `textBytes` GBK bytes: `capacity`,
// but never more than any summary of that text can fill with its NUL.
int32_t summaryBufferSize(int32_t capacity, size_t textBytes);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_RUN_JOB_H_
