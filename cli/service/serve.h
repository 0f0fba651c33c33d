// The "serve" command: the service of service.h over HTTP/1.1, with its
// page, each request on a thread of the HTTP server with an engine of a
// pool. Where the build has serve, the command loads it from its module
// (serve_loader.cc, serve_module.h); elsewhere serve_missing.cc says so. The
// command's top fills ServeSettings from its options: nothing here reads
// them.
#ifndef VELMORA_CLI_SERVICE_SERVE_H_
#define VELMORA_CLI_SERVICE_SERVE_H_

#include <stdint.h>

#include <string>

namespace velmora_cli {

struct ServeSettings {
  std::string host;
  int port = 0;           // 0: one the system picks
  int jobs = 0;           // engines; 0: one per processor
  int queueLimit = 0;     // requests that may wait for an engine
  int64_t bodyLimit = 0;  // bytes of a request body
  int timeout = 0;        // seconds a client may stall
  bool accessLog = false;
};

// How a run of the service ended; the command turns it into its exit status.
// The values cross the module boundary as ints.
enum class ServeEnd {
  kStopped = 0,      // stopped by SIGTERM or SIGINT after serving
  kFailed = 1,       // cannot listen, or the server failed while running
  kNotBuilt = 2,     // a build without serve
  kCannotStart = 3,  // the engines, the module or a library it needs did not load
};

// Prints "velmora: listening on http://HOST:PORT/" on standard output once
// it takes connections; SIGTERM or SIGINT stops taking them and finishes the
// requests in flight.
ServeEnd runServe(const ServeSettings& settings, const char* version);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_SERVE_H_
