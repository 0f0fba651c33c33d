// Running the velmora executable beside a test, for tests that compare with
// the command's bytes.
#ifndef VELMORA_TESTS_VELMORA_COMMAND_H_
#define VELMORA_TESTS_VELMORA_COMMAND_H_

#include <cstdio>
#include <string>

#include "cli/system/host.h"
#if defined(_WIN32)
#include "cli/system/windows_strings.h"
#else
#include <sys/wait.h>
#endif

namespace velmora_cli {

// Runs the command with `args` (through the system's shell, so redirections
// work) and reads what it writes to standard output from a pipe; returns its
// exit status.
inline int runVelmora(const std::string& args, std::string* output) {
#if defined(_WIN32)
  const std::string exe = executableDirectory() + "\\velmora.exe";
#else
  const std::string exe = executableDirectory() + "/velmora";
#endif
  std::string command = "\"" + exe + "\" " + args;
#if defined(_WIN32)
  command = "\"" + command + "\"";  // cmd /c drops the outer quotes
  // Arguments beyond the ANSI code page need the wide call.
  std::FILE* pipe = _wpopen(toWide(command).c_str(), L"rb");
#else
  std::FILE* pipe = popen(command.c_str(), "r");
#endif
  output->clear();
  if (pipe == nullptr) return -1;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output->append(buffer, got);
#if defined(_WIN32)
  int status = _pclose(pipe);
#else
  int status = pclose(pipe);
  if (WIFEXITED(status)) status = WEXITSTATUS(status);
#endif
  return status;
}

}  // namespace velmora_cli

#endif  // VELMORA_TESTS_VELMORA_COMMAND_H_
