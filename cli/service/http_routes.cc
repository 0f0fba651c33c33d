/*
 * Maps an HTTP method and path to an answer without touching any HTTP library. answer() first
 * refuses an oversized body, then looks the request up in the fixed table from httpRoutes(). It
 * fills a static body for the page, health and version routes, or hands a POST body to the
 * ServiceAnswer callback. libraryRefusalBody() gives the error object that the library's own
 * refusals carry, and accessLogLine() formats one exchange for the log.
 */
#include "cli/service/http_routes.h"

#include <utility>

#include "cli/service/page.h"

namespace velmora_cli {

const char kJsonType[] = "application/json";

const std::vector<HttpRoute>& httpRoutes() {
  static const std::vector<HttpRoute> routes = {
      {"GET", "/", HttpRoute::kPage, Endpoint::kSummarize},
      {"GET", "/healthz", HttpRoute::kHealth, Endpoint::kSummarize},
      {"GET", "/version", HttpRoute::kVersion, Endpoint::kSummarize},
      {"POST", "/v1/summarize", HttpRoute::kEndpoint, Endpoint::kSummarize},
      {"POST", "/v1/keywords", HttpRoute::kEndpoint, Endpoint::kKeywords},
      {"POST", "/v1/segment", HttpRoute::kEndpoint, Endpoint::kSegment},
  };
  return routes;
}

// Status 413 uses the shared too-large message, and any status other than 413, 404 or 405 names
// its number, so 408 gives "the request was refused (408)".
std::string libraryRefusalBody(int status) {
  std::string why = status == 413   ? kTooLargeMessage
                    : status == 404 ? "no such resource"
                    : status == 405 ? "method not allowed"
                                    : "the request was refused (" + std::to_string(status) + ")";
  return errorObject(why);
}

namespace {

HttpResponse libraryRefusal(int status) {
  HttpResponse response;
  response.status = status;
  response.contentType = kJsonType;
  response.body = libraryRefusalBody(status);
  return response;
}

}  // namespace

// versionBody_ is built once here, so version "9.8.7" is served as {"velmora":"9.8.7"} plus a line
// break on every GET /version.
HttpRoutes::HttpRoutes(ServiceAnswer answer, const std::string& version, uint64_t bodyLimit)
    : answer_(std::move(answer)),
      versionBody_("{\"velmora\":\"" + version + "\"}\n"),
      bodyLimit_(bodyLimit) {}

HttpResponse HttpRoutes::answer(const HttpRequest& request, const std::string& body) const {
  // Checked before any route, so a 65-byte body with a limit of 64 gets 413 even on an unknown
  // path.
  if (body.size() > bodyLimit_) return libraryRefusal(413);
  std::string method = request.method == "HEAD" ? "GET" : request.method;
  const HttpRoute* route = nullptr;
  for (const HttpRoute& r : httpRoutes()) {
    // Comparing a std::string with a C string uses the whole std::string, so a decoded path
    // "/healthz\0x" matches no route and gets 404.
    if (method == r.method && request.path == r.path) route = &r;
  }
  if (route == nullptr) return libraryRefusal(404);
  HttpResponse response;
  response.contentType = kJsonType;
  response.byteRanges = route->kind != HttpRoute::kEndpoint;
  switch (route->kind) {
    case HttpRoute::kPage:
      response.contentType = "text/html; charset=utf-8";
      response.body.assign(kPage, kPageSize);
      break;
    case HttpRoute::kHealth:
      response.body = "{\"status\":\"ok\"}\n";
      break;
    case HttpRoute::kVersion:
      response.body = versionBody_;
      break;
    case HttpRoute::kEndpoint: {
      Reply reply = answer_(route->endpoint, request.contentType, body);
      response.status = reply.status();
      response.body = std::move(reply.body);
      break;
    }
  }
  return response;
}

std::string accessLogLine(const HttpRequest& request, size_t requestBytes, int status,
                          size_t answerBytes) {
  // Each text up to its first NUL (a decoded path may hold one), as the log
  // has always shown it.
  std::string line = request.remoteAddress.c_str();
  line += ' ';
  line += request.method.c_str();
  line += ' ';
  line += request.path.c_str();
  line += ' ' + std::to_string(status) + ' ' + std::to_string(requestBytes) + ' ' +
          std::to_string(answerBytes) + '\n';
  return line;
}

}  // namespace velmora_cli
