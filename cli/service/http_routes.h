// What the service says over HTTP, free of any HTTP library: which method
// and path reach which answer, each answer's status, type and body, the
// body limit, the refusals the HTTP library makes by itself, and the access
// log's line. The library's adapter (http_server.h) moves bytes between the
// wire and these structs and decides nothing, so every answer is tested here
// without a network.
#ifndef VELMORA_CLI_SERVICE_HTTP_ROUTES_H_
#define VELMORA_CLI_SERVICE_HTTP_ROUTES_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/service/service.h"

namespace velmora_cli {

// A request as the HTTP library read it; its body comes beside it.
struct HttpRequest {
  std::string method;         // as received: "GET", "HEAD", "POST"...
  std::string path;           // decoded, without the query
  std::string contentType;    // the Content-Type header; empty without one
  std::string remoteAddress;  // for the access log alone
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // A GET resource: the library sends it whole with 200, or with 206 the
  // part a Range header asks for. Any other answer keeps its status (the
  // library still sends only the part asked for).
  bool byteRanges = false;
};

// One route: an exact method and path. HEAD reaches the GET routes (the
// library sends the head alone). A path holds no character a regular
// expression treats specially, since the library reads it as a pattern.
struct HttpRoute {
  enum Kind { kPage, kHealth, kVersion, kEndpoint };
  const char* method;  // "GET" or "POST"
  const char* path;
  Kind kind;
  Endpoint endpoint;  // kEndpoint's
};

// The routes the library registers; any other method or path it answers
// with 404 by itself, as answer() does.
const std::vector<HttpRoute>& httpRoutes();

// The service's answer to a POST body (Service::answer, or a fake in tests).
using ServiceAnswer = std::function<Reply(Endpoint endpoint, const std::string& contentType,
                                          const std::string& body)>;

class HttpRoutes {
 public:
  HttpRoutes(ServiceAnswer answer, const std::string& version, uint64_t bodyLimit);

  // The answer to a request that reached the service. A body over the limit
  // is refused with 413 whatever it was sent to, as the library refuses it
  // before any route; then an unknown method or path is 404, and the route
  // answers. Callable from any number of threads.
  HttpResponse answer(const HttpRequest& request, const std::string& body) const;

  // Bytes of a request body the library reads at most.
  uint64_t bodyLimit() const { return bodyLimit_; }

 private:
  ServiceAnswer answer_;
  std::string versionBody_;
  uint64_t bodyLimit_;
};

// The JSON body of a refusal the library makes by itself with `status` (404,
// 413, 400 on a bad request line...): the service's error object.
std::string libraryRefusalBody(int status);

// The content type of every JSON answer and refusal.
extern const char kJsonType[];

// "ADDRESS METHOD PATH STATUS REQUEST-BYTES ANSWER-BYTES\n" for one exchange
// with --access-log. The texts end at a NUL, as C strings do.
std::string accessLogLine(const HttpRequest& request, size_t requestBytes, int status,
                          size_t answerBytes);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_HTTP_ROUTES_H_
