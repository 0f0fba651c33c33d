// The "serve" command: the service of cli/service/service.h over HTTP/1.1, with its
// page, each request on the HTTP library's thread with an engine of a pool.
// Where the build has serve, the command loads it from its module
// (serve_loader.cc, serve_module.h); elsewhere serve_missing.cc says so.
#ifndef VELMORA_CLI_SERVE_H_
#define VELMORA_CLI_SERVE_H_

#include "cli/options.h"

namespace velmora_cli {

// Prints "velmora: listening on http://HOST:PORT/" on standard output once
// it takes connections; SIGTERM or SIGINT stops taking them, finishes the
// requests in flight and returns 0. Returns the exit status: 3 also when
// the module or a library it needs cannot be loaded.
int runServe(const Options& options, const char* version);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVE_H_
