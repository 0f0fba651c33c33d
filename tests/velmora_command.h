// Running the velmora executable beside a test, for tests that compare with
// the command's bytes.
#ifndef VELMORA_TESTS_VELMORA_COMMAND_H_
#define VELMORA_TESTS_VELMORA_COMMAND_H_

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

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

// What one run of a program gave.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// The path of a program built beside the test, such as "velmora".
inline std::string programBeside(const std::string& name) {
#if defined(_WIN32)
  return executableDirectory() + "\\" + name + ".exe";
#else
  return executableDirectory() + "/" + name;
#endif
}

// Runs `program` with `args`, each one argument as it is, and standard input
// from the file `input` (the null device when empty). What it writes goes to
// files in `scratch` and is read back whole; the system's shell only sets up
// the redirections.
inline CommandResult runProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input, const std::filesystem::path& scratch) {
  const std::string out = (scratch / "run.out").u8string(), err = (scratch / "run.err").u8string();
#if defined(_WIN32)
  // cmd takes what is between double quotes as it is; no argument here holds
  // one.
  auto quote = [](const std::string& text) { return "\"" + text + "\""; };
  const std::string nothing = "NUL";
#else
  auto quote = [](const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  const std::string nothing = "/dev/null";
#endif
  std::string command = quote(program);
  for (const std::string& arg : args) command += " " + quote(arg);
  command +=
      " <" + (input.empty() ? nothing : quote(input)) + " >" + quote(out) + " 2>" + quote(err);
  // A program that never starts must not leave the last run's output to be
  // read as its own.
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::u8path(out), ignored);
  std::filesystem::remove(std::filesystem::u8path(err), ignored);
  CommandResult result;
#if defined(_WIN32)
  result.status = _wsystem(toWide("\"" + command + "\"").c_str());  // cmd /c drops the outer quotes
#else
  int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  for (auto part : {std::make_pair(&out, &result.out), std::make_pair(&err, &result.err)}) {
    std::ifstream in(std::filesystem::u8path(*part.first), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    *part.second = bytes.str();
  }
  return result;
}

}  // namespace velmora_cli

#endif  // VELMORA_TESTS_VELMORA_COMMAND_H_
