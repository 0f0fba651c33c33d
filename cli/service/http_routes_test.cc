// What the service says over HTTP, without a network: each route with a
// fake service that records what reached it, the refusals made before any
// route (a body over the limit, an unknown method or path), the bodies of
// the library's own refusals, the access log's line, and the routes over
// the service on real engines with its pool exhausted. Every wait is on a
// condition the pool reports, never on time.
#include "cli/service/http_routes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/service/page.h"
#include "cli/service/service.h"

namespace velmora_cli {
namespace {

// Kept small so that bodies exactly at the limit and one byte over it are cheap to build; kVersion
// is what the /version case expects back.
const uint64_t kLimit = 64;
const char kVersion[] = "9.8.7";
const char kHtml[] = "text/html; charset=utf-8";

// A service that answers every body with `reply` and records what it got.
struct FakeService {
  // One recorded invocation, so a case can check which endpoint, content type and body reached the
  // service.
  struct Call {
    Endpoint endpoint;
    std::string contentType;
    std::string body;
  };
  Reply reply;
  std::vector<Call> calls;

  // The callback captures this, so the FakeService must outlive the HttpRoutes holding it; calls
  // is pushed without a lock, so only single-threaded tests use it.
  ServiceAnswer answer() {
    return [this](Endpoint endpoint, const std::string& contentType, const std::string& body) {
      calls.push_back({endpoint, contentType, body});
      return reply;
    };
  }
};

HttpRequest request(const std::string& method, const std::string& path,
                    const std::string& contentType = kJsonType) {
  HttpRequest r;
  r.method = method;
  r.path = path;
  r.contentType = contentType;
  r.remoteAddress = "127.0.0.1";
  return r;
}

std::string page() { return std::string(kPage, kPageSize); }

// These are the bodies libraryRefusalBody gives for 404 and 413, which answer() returns for an
// unknown route or an oversized body.
std::string noSuchResource() { return "{\"error\":\"no such resource\",\"version\":1}\n"; }

std::string tooLarge() {
  return "{\"error\":\"the body is larger than the server's --body-limit\",\"version\":1}\n";
}

// Each path may hold only lowercase letters, digits and slashes and must start with '/', so the
// library's pattern reading can only match it literally.
TEST(HttpRoutesTest, EveryPathIsPlainForTheLibrarysPatterns) {
  for (const HttpRoute& route : httpRoutes()) {
    std::string method = route.method;
    EXPECT_TRUE(method == "GET" || method == "POST") << route.path;
    std::string path = route.path;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    for (char c : path) {
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                  std::isdigit(static_cast<unsigned char>(c)) || c == '/')
          << route.path;
    }
  }
}

// A request and everything about its answer; `reached` is null when the
// service must not be asked.
struct RouteCase {
  const char* what;
  const char* method;
  std::string path;
  std::string body;
  int status;
  const char* contentType;
  std::string answer;
  const char* reached;  // "summarize", "keywords", "segment", or null
};

// Any endpoint other than summarize and keywords is named "segment", which covers the three the
// enum declares.
const char* endpointName(Endpoint e) {
  return e == Endpoint::kSummarize  ? "summarize"
         : e == Endpoint::kKeywords ? "keywords"
                                    : "segment";
}

TEST(HttpRoutesTest, EachMethodAndPathReachItsAnswer) {
  const std::string served = "{\"id\":null,\"served\":true}\n";
  // The wrapper {"text":""} takes 11 bytes, so 53 letters make exactly 64 bytes, the limit, which
  // passes; overLimit adds one space for 65 bytes, which gets 413.
  const std::string atLimit = "{\"text\":\"" + std::string(kLimit - 11, 'a') + "\"}";
  const std::string overLimit = atLimit + " ";
  ASSERT_EQ(atLimit.size(), kLimit);
  // The NUL row's path is 10 bytes, "/healthz" then a NUL and "x", and it gets 404 because the
  // whole string is compared with the route's path.
  const RouteCase cases[] = {
      {"the page", "GET", "/", "", 200, kHtml, page(), nullptr},
      {"the page's head", "HEAD", "/", "", 200, kHtml, page(), nullptr},
      {"health", "GET", "/healthz", "", 200, kJsonType, "{\"status\":\"ok\"}\n", nullptr},
      {"health's head", "HEAD", "/healthz", "", 200, kJsonType, "{\"status\":\"ok\"}\n", nullptr},
      {"version", "GET", "/version", "", 200, kJsonType, "{\"velmora\":\"9.8.7\"}\n", nullptr},
      {"summarize", "POST", "/v1/summarize", "{\"text\":\"x\"}", 200, kJsonType, served,
       "summarize"},
      {"keywords", "POST", "/v1/keywords", "{\"text\":\"y\"}", 200, kJsonType, served, "keywords"},
      {"segment", "POST", "/v1/segment", "{\"text\":\"z\"}", 200, kJsonType, served, "segment"},
      {"a body at the limit", "POST", "/v1/segment", atLimit, 200, kJsonType, served, "segment"},
      // The library answers other methods with 404, never 405.
      {"GET of an endpoint", "GET", "/v1/summarize", "", 404, kJsonType, noSuchResource(), nullptr},
      {"HEAD of an endpoint", "HEAD", "/v1/keywords", "", 404, kJsonType, noSuchResource(),
       nullptr},
      {"POST of the page", "POST", "/", "{}", 404, kJsonType, noSuchResource(), nullptr},
      {"PUT of an endpoint", "PUT", "/v1/segment", "{}", 404, kJsonType, noSuchResource(), nullptr},
      {"DELETE of health", "DELETE", "/healthz", "", 404, kJsonType, noSuchResource(), nullptr},
      {"OPTIONS of the page", "OPTIONS", "/", "", 404, kJsonType, noSuchResource(), nullptr},
      {"an unknown path", "GET", "/nothing", "", 404, kJsonType, noSuchResource(), nullptr},
      {"a trailing slash", "POST", "/v1/summarize/", "{}", 404, kJsonType, noSuchResource(),
       nullptr},
      {"another version", "POST", "/v2/summarize", "{}", 404, kJsonType, noSuchResource(), nullptr},
      {"a decoded NUL", "GET", std::string("/healthz\0x", 10), "", 404, kJsonType, noSuchResource(),
       nullptr},
      {"a body over the limit", "POST", "/v1/summarize", overLimit, 413, kJsonType, tooLarge(),
       nullptr},
      {"a body over the limit, anywhere", "POST", "/nothing", overLimit, 413, kJsonType, tooLarge(),
       nullptr},
  };
  // A fresh fake service and fresh routes for each row, so calls holds only what this row's
  // request caused.
  for (const RouteCase& c : cases) {
    FakeService service;
    service.reply.body = served;
    HttpRoutes routes(service.answer(), kVersion, kLimit);
    // Every row sends JSON, so the content type the service receives is checked below against that
    // one value.
    HttpResponse response = routes.answer(request(c.method, c.path, "application/json"), c.body);
    EXPECT_EQ(response.status, c.status) << c.what;
    EXPECT_EQ(response.contentType, c.contentType) << c.what;
    EXPECT_EQ(response.body, c.answer) << c.what;
    // The GET resources, and they alone, may be sent in part for a range.
    EXPECT_EQ(response.byteRanges, c.status == 200 && c.reached == nullptr) << c.what;
    if (c.reached == nullptr) {
      EXPECT_TRUE(service.calls.empty()) << c.what;
      continue;
    }
    // Exactly one call is expected, because answer() asks the service once per request.
    ASSERT_EQ(service.calls.size(), 1u) << c.what;
    EXPECT_STREQ(endpointName(service.calls[0].endpoint), c.reached) << c.what;
    EXPECT_EQ(service.calls[0].contentType, "application/json") << c.what;
    EXPECT_EQ(service.calls[0].body, c.body) << c.what;
  }
}

TEST(HttpRoutesTest, TheServicesFailureKindIsTheStatus) {
  // Each failure kind is paired with the status its refusal is expected to carry; HttpRoutes
  // copies the reply's status into the response unchanged.
  const std::pair<Failure, int> cases[] = {
      {Failure::kNone, 200},     {Failure::kBadRequest, 400}, {Failure::kUnsupportedType, 415},
      {Failure::kTooLarge, 413}, {Failure::kBusy, 503},       {Failure::kServerFault, 500},
  };
  for (const auto& c : cases) {
    FakeService service;
    service.reply = refusal(c.first, "why");
    HttpRoutes routes(service.answer(), kVersion, kLimit);
    // Every row posts text/plain to keywords, and the request still reaches the fake service,
    // since answer() routes on method and path alone.
    HttpResponse response = routes.answer(request("POST", "/v1/keywords", "text/plain"), "{}");
    EXPECT_EQ(response.status, c.second);
    EXPECT_EQ(response.contentType, kJsonType);
    // The body as the service made it, whatever the status.
    EXPECT_EQ(response.body, "{\"error\":\"why\",\"version\":1}\n");
    ASSERT_EQ(service.calls.size(), 1u);
    // The type is the service's to judge.
    EXPECT_EQ(service.calls[0].contentType, "text/plain");
  }
}

TEST(HttpRoutesTest, TheLibrarysOwnRefusalsAreErrorObjects) {
  // Apart from the three named statuses, any other status gets a generic message with its number,
  // as 400, 408 and 500 show.
  const std::pair<int, const char*> cases[] = {
      {404, "{\"error\":\"no such resource\",\"version\":1}\n"},
      {405, "{\"error\":\"method not allowed\",\"version\":1}\n"},
      {413, "{\"error\":\"the body is larger than the server's --body-limit\",\"version\":1}\n"},
      {400, "{\"error\":\"the request was refused (400)\",\"version\":1}\n"},
      {408, "{\"error\":\"the request was refused (408)\",\"version\":1}\n"},
      {500, "{\"error\":\"the request was refused (500)\",\"version\":1}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(libraryRefusalBody(c.first), c.second) << c.first;
}

TEST(HttpRoutesTest, TheAccessLogHasOneLineAnExchange) {
  struct LogCase {
    HttpRequest request;
    size_t requestBytes;
    int status;
    size_t answerBytes;
    std::string line;
  };
  // Only the method is set, so the empty address and path leave separate spaces around it, giving
  // " FOO  400 0 54".
  HttpRequest unread;  // a request line the library could not read
  unread.method = "FOO";
  // UTF-8 bytes in a path are logged as they are, while the NUL row "/a\0b" logs only "/a".
  const LogCase cases[] = {
      {request("POST", "/v1/summarize"), 102, 200, 203,
       "127.0.0.1 POST /v1/summarize 200 102 203\n"},
      {request("GET", "/\xE4\xBD\xA0"), 0, 404, 41, "127.0.0.1 GET /\xE4\xBD\xA0 404 0 41\n"},
      {request("GET", std::string("/a\0b", 4)), 0, 404, 41, "127.0.0.1 GET /a 404 0 41\n"},
      {unread, 0, 400, 54, " FOO  400 0 54\n"},
  };
  for (const LogCase& c : cases) {
    EXPECT_EQ(accessLogLine(c.request, c.requestBytes, c.status, c.answerBytes), c.line);
  }
}

// EXPECT rather than ASSERT, so a short vector still comes back; the error text that openEngines
// filled in is shown on failure.
std::vector<Engine> engines(int count) {
  std::string error;
  std::vector<Engine> opened = openEngines(count, &error);
  EXPECT_EQ(opened.size(), static_cast<size_t>(count)) << error;
  return opened;
}

// Captures a raw pointer, so the Service must outlive the routes; in the test below it is declared
// first and so is destroyed last.
ServiceAnswer answerOf(Service* service) {
  return [service](Endpoint endpoint, const std::string& contentType, const std::string& body) {
    return service->answer(endpoint, contentType, body);
  };
}

// One engine and a queue of one: a held lease plus a waiting request fill both, so a third request
// that needs an engine is refused with 503.
TEST(HttpRoutesTest, OverTheServiceABusyPoolIs503UntilAnEngineComesBack) {
  ServiceLimits limits;
  limits.queue = 1;
  limits.bodyLimit = 1000;
  Service service(engines(1), limits);
  HttpRoutes routes(answerOf(&service), kVersion, limits.bodyLimit);
  const std::string body = "{\"id\":1,\"text\":\"今天天气很好。\"}";
  const HttpRequest segment = request("POST", "/v1/segment");
  // Answered while the engine is free; its body is the reference that the waiting and later
  // requests must match.
  const HttpResponse free = routes.answer(segment, body);
  ASSERT_EQ(free.status, 200) << free.body;

  HttpResponse waited;
  std::thread waiter;
  {
    // Holding the only engine for this block forces the next request that needs an engine to wait
    // in the queue.
    EnginePool::Lease held = service.engines().take();
    ASSERT_TRUE(held);
    waiter = std::thread([&] { waited = routes.answer(segment, body); });
    // Blocks until the pool reports one waiter, so the 503 below never depends on thread timing.
    service.engines().awaitWaiting(1);
    // The one engine is lent and the queue is full.
    HttpResponse busy = routes.answer(segment, body);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.contentType, kJsonType);
    EXPECT_EQ(busy.body,
              "{\"error\":\"too many requests are waiting: try again later\",\"version\":1}\n");
    // Refusals that need no engine still come at once.
    EXPECT_EQ(routes.answer(request("POST", "/v1/segment", "text/plain"), body).status, 415);
    EXPECT_EQ(routes.answer(segment, "{").status, 400);
    // 1001 spaces are one byte over the limit of 1000, so answer() refuses before the service is
    // asked.
    EXPECT_EQ(routes.answer(segment, std::string(1001, ' ')).status, 413);
    EXPECT_EQ(routes.answer(request("GET", "/healthz"), "").status, 200);
  }
  // Leaving the block drops the lease, so the waiter gets the engine and finishes; join waits for
  // it.
  waiter.join();
  EXPECT_EQ(waited.status, 200);
  EXPECT_EQ(waited.body, free.body);
  // Once the pool is idle again, the same body gives the same answer.
  EXPECT_EQ(routes.answer(segment, body).body, free.body);
}

}  // namespace
}  // namespace velmora_cli
