// A unit of batch work: one document to read, as a plain record that also
// travels between processes as bytes (cli/job/task_bytes.h).
#ifndef VELMORA_CLI_JOB_TASK_H_
#define VELMORA_CLI_JOB_TASK_H_

#include <stdint.h>

#include <string>

namespace velmora_cli {

struct Task {
  enum Kind : uint8_t { kFile, kData, kJsonLine, kError };
  Kind kind = kError;
  std::string name;     // file name, "-", or "FILE:LINE" for JSONL
  std::string payload;  // kFile: path; kData: the bytes; kJsonLine: the line;
                        // kError: the message
  uint64_t size = 0;    // input bytes, for progress
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_TASK_H_
