// The HTTP library behind a small interface: a server that takes
// connections and hands every request it reads to HttpRoutes, whose answer it
// sends. Its one implementation (http_server_httplib.cc) is the only file
// that includes the library.
#ifndef VELMORA_CLI_SERVICE_HTTP_SERVER_H_
#define VELMORA_CLI_SERVICE_HTTP_SERVER_H_

#include <stddef.h>

#include <memory>
#include <string>

#include "cli/service/http_routes.h"

namespace velmora_cli {

struct HttpServerSettings {
  size_t threads = 1;      // connections served at once, each on a thread of its own
  int timeout = 30;        // seconds a client may stall reading or writing
  bool accessLog = false;  // accessLogLine() on standard error for every exchange
};

class HttpServer {
 public:
  virtual ~HttpServer() = default;

  // Listens on `host` and `port` (0: one the system picks), with the
  // system's longest backlog; the port, or 0 when it cannot.
  virtual int bind(const std::string& host, int port) = 0;
  // Serves until stop(), then finishes the requests it has read. False when
  // it ended without a stop.
  virtual bool run() = 0;
  // Stops taking connections; from any thread, also before run(), which
  // then returns at once.
  virtual void stop() = 0;
};

// The server of `routes`, which must outlive it.
std::unique_ptr<HttpServer> makeHttpServer(const HttpRoutes& routes,
                                           const HttpServerSettings& settings);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_HTTP_SERVER_H_
