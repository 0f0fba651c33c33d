// The service's page, built into its routes (http_routes.h) from page.html.
#ifndef VELMORA_CLI_SERVICE_PAGE_H_
#define VELMORA_CLI_SERVICE_PAGE_H_

#include <cstddef>

namespace velmora_cli {

extern const char kPage[];
extern const size_t kPageSize;

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SERVICE_PAGE_H_
