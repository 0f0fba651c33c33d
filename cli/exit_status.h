// The command's exit statuses. Only the program and its commands return
// them; an inner library returns what happened and the command maps it.
#ifndef VELMORA_CLI_EXIT_STATUS_H_
#define VELMORA_CLI_EXIT_STATUS_H_

namespace velmora_cli {

const int kExitOk = 0;
// A document or input failed, or standard output could not be written.
const int kExitFailed = 1;
// The command line is wrong, or asks for what this build or system lacks.
const int kExitUsage = 2;
// The command cannot start: the library, its dictionary, a user dictionary,
// the service's module.
const int kExitSetup = 3;

}  // namespace velmora_cli

#endif  // VELMORA_CLI_EXIT_STATUS_H_
