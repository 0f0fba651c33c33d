// The service as a loadable module: the service, its routes and their HTTP
// server on cpp-httplib, and through it OpenSSL, in a library of its own
// that `velmora serve` loads when it runs, so every other command starts
// without them. The module and the command come from one build; the call
// carries the command's version and size, and the module serves no other.
#ifndef VELMORA_CLI_SERVICE_SERVE_MODULE_H_
#define VELMORA_CLI_SERVICE_SERVE_MODULE_H_

#include <stddef.h>
#include <stdint.h>

extern "C" {

// The options of `velmora serve` as the module takes them.
struct VelmoraServeCall {
  size_t size;          // sizeof(VelmoraServeCall) in the command
  const char* version;  // the command's version
  const char* host;
  int port;           // 0: one the system picks
  int jobs;           // engines; 0: one per processor
  int queueLimit;     // requests waiting for an engine
  int64_t bodyLimit;  // bytes of a request body
  int timeout;        // seconds a client may stall
  int accessLog;      // nonzero: a line per request on standard error
};

// The module's one export: serves until SIGTERM or SIGINT (serve.h) and
// returns how it ended (a ServeEnd).
typedef int (*VelmoraServeEntry)(const VelmoraServeCall* call);

}  // extern "C"

// The name of the entry point in the module.
#define VELMORA_SERVE_ENTRY "velmora_serve_run"

#endif  // VELMORA_CLI_SERVICE_SERVE_MODULE_H_
