#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/cli/host.h"

// Where an install puts the dictionary, relative to the command's folder.
#ifndef VELMORA_INSTALLED_DICTIONARY
#define VELMORA_INSTALLED_DICTIONARY "../share/velmora/system"
#endif

namespace velmora_cli {

namespace {

bool ReadAll(int fd, std::string* data, std::string* error) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::strerror(errno);
      return false;
    }
    data->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStdio(bool) {
  // A standard stream started closed gets /dev/null opened read-only in its
  // place: writes to it then fail (and are reported) instead of landing in
  // whatever file or pipe would otherwise reuse the number.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ArgumentsAreUtf8() { return false; }

std::string ExecutableDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path));
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return std::string();
  std::string result(path, static_cast<size_t>(n));
  size_t slash = result.rfind('/');
  return slash == std::string::npos ? std::string() : result.substr(0, slash);
}

bool ReadWholeFile(const std::string& path, std::string* data, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = ReadAll(fd, data, error);
  close(fd);
  return ok;
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool ReadStandardInput(std::string* data, std::string* error) {
  return ReadAll(STDIN_FILENO, data, error);
}

int ProcessorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

std::string DictionaryDirectory() {
  // The library's rule: the variable when set and not empty.
  const char* named = std::getenv("VELMORA_DICT_DIR");
  if (named != nullptr && named[0] != '\0') return named;
  std::string folder = ExecutableDirectory();
  if (folder.empty()) return folder;
  std::string beside = folder + "/system";
  std::string installed = folder + "/" + VELMORA_INSTALLED_DICTIONARY;
  struct stat info;
  if (stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return beside;
  if (stat(installed.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return beside;
  // An installed command: the variable tells the library, and the workers.
  setenv("VELMORA_DICT_DIR", installed.c_str(), 1);
  return installed;
}

}  // namespace velmora_cli
