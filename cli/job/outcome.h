// What came of one job: its kind, what it writes and what it says. Callers
// act on the kind alone, never on the message's text.
#ifndef VELMORA_CLI_JOB_OUTCOME_H_
#define VELMORA_CLI_JOB_OUTCOME_H_

#include <stdint.h>

#include <string>

namespace velmora_cli {

struct Outcome {
  enum Kind : uint8_t {
    kDone,     // the document's result
    kRefused,  // the document's own failure: its bytes, its JSON, its options
    kFault,    // no fault of the document: memory, the keyword table, the
               // library (the service answers 500 for these, 400 for refusals)
  };
  Kind kind = kDone;
  uint64_t size = 0;    // input bytes, for progress
  std::string output;   // for standard output
  std::string message;  // for standard error, complete lines

  bool failed() const { return kind != kDone; }
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_OUTCOME_H_
