#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cli/system/host.h"
#include "cli/system/line_walk.h"

namespace velmora_cli {

namespace {

// Closes a descriptor, or unlocks a stream, whatever way the scope ends (a
// document too large for memory ends it with std::bad_alloc).
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { close(fd_); }

 private:
  int fd_;
};

class StreamLock {
 public:
  explicit StreamLock(std::FILE* file) : file_(file) { flockfile(file_); }
  ~StreamLock() { funlockfile(file_); }

 private:
  std::FILE* file_;
};

bool readAll(int fd, std::string* data, std::string* error) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Standard input closed at start reads as a write-only null device.
      *error = fd == STDIN_FILENO && errno == EBADF ? "it is closed" : std::strerror(errno);
      return false;
    }
    data->append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<std::string> utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void prepareStdio(bool) {
  // A standard stream started closed gets /dev/null in its place, opened
  // the wrong way round (standard input write-only, the outputs read-only):
  // reads and writes on it then fail, and are reported, instead of reading
  // nothing as if it were empty or landing in whatever file or pipe would
  // otherwise reuse the number.
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool stdoutTakesColor() {
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string(term) != "dumb";
}

int terminalColumns() {
  struct winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void ignoreClosedPipeSignal() { signal(SIGPIPE, SIG_IGN); }

bool readerGone(int writeError) { return writeError == EPIPE; }

bool argumentsAreUtf8() { return false; }

bool readWholeFile(const std::string& path, std::string* data, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  FdCloser closer(fd);
  return readAll(fd, data, error);
}

std::FILE* openForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool readStandardInput(std::string* data, std::string* error) {
  return readAll(STDIN_FILENO, data, error);
}

int processorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

void setEnvironment(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

bool readLine(std::FILE* file, std::string* line, size_t* size) {
  StreamLock lock(file);
  return walkLine(file, line, size, [](std::FILE* f) { return getc_unlocked(f); });
}

}  // namespace velmora_cli
