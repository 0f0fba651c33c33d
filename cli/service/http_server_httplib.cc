// http_server.h on cpp-httplib, over POSIX sockets: the one file that
// includes the library. It copies each request into HttpRoutes' structs and
// the answer back, and sets the library's limits, timeouts and threads; what
// to answer is HttpRoutes' business. The library serves each request on the
// thread that read it.
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "cli/service/http_server.h"

namespace velmora_cli {

namespace {

HttpRequest requestOf(const httplib::Request& req) {
  HttpRequest request;
  request.method = req.method;
  request.path = req.path;
  request.contentType = req.get_header_value("Content-Type");
  request.remoteAddress = req.remote_addr;
  return request;
}

class HttplibServer : public HttpServer {
 public:
  HttplibServer(const HttpRoutes& routes, const HttpServerSettings& settings) {
    size_t threads = settings.threads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_payload_max_length(static_cast<size_t>(routes.bodyLimit()));
    server_.set_read_timeout(settings.timeout, 0);
    server_.set_write_timeout(settings.timeout, 0);
    server_.set_keep_alive_max_count(1000);
    // The head and the body of an answer go in separate writes: without
    // TCP_NODELAY the body waits for the client's delayed ACK, 40 ms a
    // request on a kept-alive connection.
    server_.set_tcp_nodelay(true);
    // A refusal the library makes by itself has no body yet.
    server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) res.set_content(libraryRefusalBody(res.status), kJsonType);
    });
    if (settings.accessLog) {
      server_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fputs(
            accessLogLine(requestOf(req), req.body.size(), res.status, res.body.size()).c_str(),
            stderr);
      });
    }
    server_.set_socket_options([this](int socket) {
      int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
      listening_ = socket;
    });
    auto handler = [&routes](const httplib::Request& req, httplib::Response& res) {
      HttpResponse response = routes.answer(requestOf(req), req.body);
      // Unset, the status is the library's: 200, or 206 for a range.
      if (!response.byteRanges) res.status = response.status;
      res.set_content(response.body, response.contentType);
    };
    for (const HttpRoute& route : httpRoutes()) {
      if (std::string(route.method) == "GET") {
        server_.Get(route.path, handler);
      } else {
        server_.Post(route.path, handler);
      }
    }
  }

  int bind(const std::string& host, int port) override {
    bool bound =
        port == 0 ? (port = server_.bind_to_any_port(host)) > 0 : server_.bind_to_port(host, port);
    if (!bound) return 0;
    // The library listens with a short backlog; a burst of connections
    // should wait in the kernel, not be refused.
    if (listening_ >= 0) ::listen(listening_, SOMAXCONN);
    return port;
  }

  bool run() override {
    bool served = server_.listen_after_bind();
    finished_ = true;
    return served || stopping_;
  }

  void stop() override {
    stopping_ = true;
    if (server_.is_running()) {
      server_.stop();
      return;
    }
    // The library's stop does nothing before it starts accepting, so a
    // signal that lands just after "listening on" would be lost. A listening
    // socket shut down fails its accept at once, now or when it begins.
    if (!finished_ && listening_ >= 0) ::shutdown(listening_, SHUT_RDWR);
  }

 private:
  httplib::Server server_;
  int listening_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace

std::unique_ptr<HttpServer> makeHttpServer(const HttpRoutes& routes,
                                           const HttpServerSettings& settings) {
  return std::unique_ptr<HttpServer>(new HttplibServer(routes, settings));
}

}  // namespace velmora_cli
