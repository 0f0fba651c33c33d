// The engine handle every host of a job opens: a GBK engine of the library
// (the command converts every input to GBK itself) on the dictionary folder
// the command finds.
#ifndef VELMORA_CLI_JOB_ENGINE_H_
#define VELMORA_CLI_JOB_ENGINE_H_

#include <memory>
#include <string>

#include "velmora.h"

namespace velmora_cli {

struct EngineCloser {
  void operator()(VelmoraEngine* engine) const { Velmora_Close(engine); }
};
// An engine handle, closed when it goes.
using Engine = std::unique_ptr<VelmoraEngine, EngineCloser>;

// Opens a GBK engine (the first engine of the process loads the
// dictionary). Null on failure, with a message naming the folder.
// `warnings`: whether to say on standard error that user.dict was left out.
Engine openEngine(std::string* error, bool warnings = true);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_ENGINE_H_
