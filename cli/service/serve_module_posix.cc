// The serve module's entry (serve_module.h): opens the engines, puts the
// service behind its routes on an HTTP server (http_server.h) and serves
// until SIGTERM or SIGINT, which a thread of its own waits for.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/service/http_routes.h"
#include "cli/service/http_server.h"
#include "cli/service/serve.h"
#include "cli/service/serve_module.h"
#include "cli/service/service.h"
#include "cli/system/host.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

ServeEnd serve(const VelmoraServeCall& o) {
  // The engines are opened (and the dictionary's warnings given) before any
  // thread starts.
  int jobs = o.jobs == 0 ? processorCount() : o.jobs;
  std::string error;
  std::vector<Engine> engines = openEngines(jobs, &error);
  if (engines.empty()) {
    note(error);
    return ServeEnd::kCannotStart;
  }
  ServiceLimits limits;
  limits.queue = static_cast<size_t>(o.queueLimit);
  limits.bodyLimit = static_cast<uint64_t>(o.bodyLimit);
  Service service(std::move(engines), limits);
  HttpRoutes routes(
      [&service](Endpoint endpoint, const std::string& contentType, const std::string& body) {
        return service.answer(endpoint, contentType, body);
      },
      o.version, limits.bodyLimit);

  // Every thread from here on leaves the stop signals to one that waits for
  // them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  HttpServerSettings settings;
  // Enough threads for every request an engine or the queue can take, and
  // more, so a request beyond them reaches the service and hears 503. A
  // kept-alive connection holds its thread.
  settings.threads = static_cast<size_t>(jobs) + static_cast<size_t>(o.queueLimit) + 64;
  settings.timeout = o.timeout;
  settings.accessLog = o.accessLog != 0;
  std::unique_ptr<HttpServer> server = makeHttpServer(routes, settings);

  std::string host = o.host;
  int port = server->bind(host, o.port);
  if (port == 0) {
    note("cannot listen on " + host + " port " + std::to_string(o.port));
    return ServeEnd::kFailed;
  }
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("velmora: listening on http://%s:%d/\n", shown.c_str(), port);
  std::fflush(stdout);

  HttpServer* stoppable = server.get();
  std::thread stopper([stoppable, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    stoppable->stop();
  });
  bool served = server->run();
  // Ended without a signal: wake the waiting thread with one.
  if (!served) kill(getpid(), SIGTERM);
  stopper.join();
  // The server's threads have finished every request they read: the
  // engines close with the service.
  return served ? ServeEnd::kStopped : ServeEnd::kFailed;
}

}  // namespace

}  // namespace velmora_cli

extern "C" __attribute__((visibility("default"))) int velmora_serve_run(
    const VelmoraServeCall* call) {
  // A module left from another build would read the call wrongly.
  if (call->size != sizeof(VelmoraServeCall) || std::strcmp(call->version, VELMORA_VERSION) != 0) {
    velmora_cli::note(std::string("serve cannot start: its module (velmora ") + VELMORA_VERSION +
                      ") comes from another build than the command (rebuild or reinstall)");
    return static_cast<int>(velmora_cli::ServeEnd::kCannotStart);
  }
  return static_cast<int>(velmora_cli::serve(*call));
}
