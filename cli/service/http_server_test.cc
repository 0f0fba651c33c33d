// The server on the HTTP library: a stop that comes before run() (a signal
// landing just after the listening line) ends run() at once, as a stop.
#include "cli/service/http_server.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/service/http_routes.h"

namespace velmora_cli {
namespace {

HttpRoutes quietRoutes() {
  return HttpRoutes([](Endpoint, const std::string&, const std::string&) { return Reply(); },
                    "test", 1 << 20);
}

TEST(HttpServer, StopBeforeRunEndsRunAsStopped) {
  HttpRoutes routes = quietRoutes();
  std::unique_ptr<HttpServer> server = makeHttpServer(routes, HttpServerSettings());
  ASSERT_GT(server->bind("127.0.0.1", 0), 0);
  server->stop();
  // A lost stop shows as this test's timeout.
  EXPECT_TRUE(server->run());
}

}  // namespace
}  // namespace velmora_cli
