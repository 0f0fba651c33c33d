// `velmora serve` where the service is a module (serve_module.h): the
// command loads it, and cpp-httplib and OpenSSL with it, only when serve
// runs. The module sits beside the command in a build tree and in the
// command's library folder once installed (VELMORA_INSTALLED_LIBRARIES,
// relative to the command's folder).
#include <string>
#include <vector>

#include "cli/service/loadable.h"
#include "cli/service/serve.h"
#include "cli/service/serve_module.h"
#include "cli/system/host.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

ServeEnd cannotStart(const std::string& why) {
  note("serve cannot start: " + why);
  return ServeEnd::kCannotStart;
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

ServeEnd runServe(const ServeSettings& o, const char* version) {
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
  return static_cast<ServeEnd>(entry(&call));
}

}  // namespace velmora_cli
