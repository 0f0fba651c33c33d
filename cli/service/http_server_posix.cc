// The HTTP side of the service on cpp-httplib: routes, limits, timeouts and
// the stop on SIGTERM. What a request means is cli/service/service.h's business; each
// runs on the library's thread that read it. Built as the module the command
// loads for `velmora serve` (cli/service/serve_module.h), with its own copy of the
// command's code for the requests.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/system/host.h"
#include "cli/service/page.h"
#include "cli/service/serve_module.h"
#include "cli/service/service.h"

namespace velmora_cli {

namespace {

const char kJson[] = "application/json";

void send(const Reply& reply, httplib::Response* res) {
  res->status = reply.status();
  res->set_content(reply.body, kJson);
}

// A POST endpoint: the whole request on this thread, an engine held while
// it works.
httplib::Server::Handler endpoint(Endpoint which, Service* service) {
  return [which, service](const httplib::Request& req, httplib::Response& res) {
    send(service->answer(which, req.get_header_value("Content-Type"), req.body), &res);
  };
}

// Text for a status the library answers by itself (404, 413, 400 on a bad
// request line...), as the same JSON error object.
void errorBody(const httplib::Request&, httplib::Response& res) {
  if (!res.body.empty()) return;
  std::string why = res.status == 413   ? kTooLargeMessage
                    : res.status == 404 ? "no such resource"
                    : res.status == 405
                        ? "method not allowed"
                        : "the request was refused (" + std::to_string(res.status) + ")";
  res.set_content(errorObject(why), kJson);
}

void logRequest(const httplib::Request& req, const httplib::Response& res) {
  std::fprintf(stderr, "%s %s %s %d %zu %zu\n", req.remote_addr.c_str(), req.method.c_str(),
               req.path.c_str(), res.status, req.body.size(), res.body.size());
}

int serve(const VelmoraServeCall& o) {
  // The engines are opened (and the dictionary's warnings given) before any
  // thread starts.
  int jobs = o.jobs == 0 ? processorCount() : o.jobs;
  std::string error;
  std::vector<Engine> engines = openEngines(jobs, &error);
  if (engines.empty()) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return 3;
  }
  ServiceLimits limits;
  limits.queue = static_cast<size_t>(o.queueLimit);
  limits.bodyLimit = static_cast<uint64_t>(o.bodyLimit);
  Service service(std::move(engines), limits);

  // Every thread from here on leaves the stop signals to one that waits for
  // them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  httplib::Server server;
  // The library serves each connection on one thread of its pool, for as
  // long as it is kept alive. Enough threads for every request an engine or
  // the queue can take, and more, so a request beyond them reaches the
  // handler and hears 503.
  size_t threads = static_cast<size_t>(jobs) + static_cast<size_t>(o.queueLimit) + 64;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(static_cast<size_t>(o.bodyLimit));
  server.set_read_timeout(o.timeout, 0);
  server.set_write_timeout(o.timeout, 0);
  server.set_keep_alive_max_count(1000);
  // The head and the body of an answer go in separate writes: without
  // TCP_NODELAY the body waits for the client's delayed ACK, 40 ms a request
  // on a kept-alive connection.
  server.set_tcp_nodelay(true);
  server.set_error_handler(errorBody);
  if (o.accessLog) server.set_logger(logRequest);
  // The library listens with a short backlog; a burst of connections should
  // wait in the kernel, not be refused.
  int listening = -1;
  server.set_socket_options([&listening](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    listening = socket;
  });

  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kPage, kPageSize, "text/html; charset=utf-8");
  });
  server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"status\":\"ok\"}\n", kJson);
  });
  std::string versionBody = std::string("{\"velmora\":\"") + o.version + "\"}\n";
  server.Get("/version", [versionBody](const httplib::Request&, httplib::Response& res) {
    res.set_content(versionBody, kJson);
  });
  server.Post("/v1/summarize", endpoint(Endpoint::kSummarize, &service));
  server.Post("/v1/keywords", endpoint(Endpoint::kKeywords, &service));
  server.Post("/v1/segment", endpoint(Endpoint::kSegment, &service));

  std::string host = o.host;
  int port = o.port;
  bool bound =
      port == 0 ? (port = server.bind_to_any_port(host)) > 0 : server.bind_to_port(host, port);
  if (!bound) {
    std::fprintf(stderr, "velmora: cannot listen on %s port %d\n", host.c_str(), o.port);
    return 1;
  }
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::printf("velmora: listening on http://%s:%d/\n", shown.c_str(), port);
  std::fflush(stdout);

  std::thread stopper([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.stop();
  });
  bool served = server.listen_after_bind();
  // Ended without a signal: wake the waiting thread with one.
  if (!served) kill(getpid(), SIGTERM);
  stopper.join();
  // The library's threads have finished every request they read: the
  // engines close with the service.
  return served ? 0 : 1;
}

}  // namespace

}  // namespace velmora_cli

extern "C" __attribute__((visibility("default"))) int velmora_serve_run(
    const VelmoraServeCall* call) {
  // A module left from another build would read the call wrongly.
  if (call->size != sizeof(VelmoraServeCall) || std::strcmp(call->version, VELMORA_VERSION) != 0) {
    std::fprintf(stderr,
                 "velmora: serve cannot start: its module (velmora %s) comes from another "
                 "build than the command (rebuild or reinstall)\n",
                 VELMORA_VERSION);
    return 3;
  }
  return velmora_cli::serve(*call);
}
