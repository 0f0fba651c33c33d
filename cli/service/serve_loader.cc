// `velmora serve` where the service is a module (cli/service/serve_module.h): the
// command loads it, and cpp-httplib and OpenSSL with it, only when serve
// runs. The module sits beside the command in a build tree and in the
// command's library folder once installed (VELMORA_INSTALLED_LIBRARIES,
// relative to the command's folder).
#include <cstdio>
#include <string>
#include <vector>

#include "cli/system/host.h"
#include "cli/service/loadable.h"
#include "cli/service/serve.h"
#include "cli/service/serve_module.h"

namespace velmora_cli {

namespace {

// The status of a command that cannot start: the library, its dictionary or
// here the service's module did not load.
const int kExitSetup = 3;

int cannotStart(const std::string& why) {
  std::fprintf(stderr, "velmora: serve cannot start: %s\n", why.c_str());
  return kExitSetup;
}

std::vector<std::string> moduleFolders() {
  std::vector<std::string> folders;
  std::string command = executableDirectory();
  if (command.empty()) return folders;
  folders.push_back(command);
#ifdef VELMORA_INSTALLED_LIBRARIES
  folders.push_back(command + "/" VELMORA_INSTALLED_LIBRARIES);
#endif
  return folders;
}

}  // namespace

int runServe(const Options& o, const char* version) {
  std::vector<std::string> folders = moduleFolders();
  if (folders.empty())
    return cannotStart("cannot find the folder of the velmora executable, where " +
                       std::string(VELMORA_SERVE_MODULE) + " is looked for");
  std::string module;
  for (const std::string& folder : folders) {
    if (isReadableFile(folder + "/" VELMORA_SERVE_MODULE)) {
      module = folder + "/" VELMORA_SERVE_MODULE;
      break;
    }
  }
  if (module.empty()) {
    std::string tried = folders[0];
    for (size_t i = 1; i < folders.size(); i++) tried += " or " + folders[i];
    return cannotStart(std::string(VELMORA_SERVE_MODULE) + " is not in " + tried +
                       " (rebuild or reinstall)");
  }
  std::string error;
  auto entry =
      reinterpret_cast<VelmoraServeEntry>(loadFunction(module, VELMORA_SERVE_ENTRY, &error));
  if (entry == nullptr) return cannotStart(error);

  VelmoraServeCall call;
  call.size = sizeof(call);
  call.version = version;
  call.host = o.host.c_str();
  call.port = o.port;
  call.jobs = o.jobs;
  call.queueLimit = o.queueLimit;
  call.bodyLimit = o.bodyLimit;
  call.timeout = o.timeout;
  call.accessLog = o.accessLog ? 1 : 0;
  return entry(&call);
}

}  // namespace velmora_cli
