// The service's page, built into the program from cli/service/page.html.
#ifndef VELMORA_CLI_PAGE_H_
#define VELMORA_CLI_PAGE_H_

#include <cstddef>

namespace velmora_cli {

extern const char kPage[];
extern const size_t kPageSize;

}  // namespace velmora_cli

#endif  // VELMORA_CLI_PAGE_H_
