#include "cli/workers/worker_process_posix.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "cli/workers/pipe.h"

namespace velmora_cli {

namespace {

// Closes every descriptor above standard error but `a` and `b`.
void closeAllBut(int a, int b) {
  int low = a < b ? a : b, high = a < b ? b : a;
  unsigned ranges[3][2] = {{3, static_cast<unsigned>(low) - 1},
                           {static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1},
                           {static_cast<unsigned>(high) + 1, ~0u}};
  for (auto& r : ranges) {
    if (r[0] > r[1]) continue;
#ifdef __linux__
    if (close_range(r[0], r[1], 0) == 0) continue;
#endif
    long most = sysconf(_SC_OPEN_MAX);
    unsigned last = most > 0 && static_cast<unsigned long>(most) - 1 < r[1]
                        ? static_cast<unsigned>(most - 1)
                        : r[1];
    for (unsigned fd = r[0]; fd <= last; fd++) close(static_cast<int>(fd));
  }
}

}  // namespace

// The child runs only the frame loop and the library, which need nothing
// another thread of the parent may have held at the fork but the allocator,
// and glibc keeps that usable in the child.
bool startWorkerProcess(const Work& work, WorkerProcess* worker, std::string* error) {
  int down[2], up[2];
  if (pipe(down) != 0) {
    *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe(up) != 0) {
    *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close(down[0]);
    close(down[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start a worker process: ") + std::strerror(errno);
    for (int fd : {down[0], down[1], up[0], up[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // A host may block its stop signals for a signal thread; a worker takes
    // them as usual, and ends when the host closes its pipe.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int in = down[0], out = up[1];
    closeAllBut(in, out);
    serveTasks(in, out, work);
    _exit(0);  // no exit handlers, no flushing of the parent's buffers
  }
  close(down[0]);
  close(up[1]);
  worker->pid = pid;
  worker->toChild = down[1];
  worker->fromChild = up[0];
  return true;
}

std::string stopWorkerProcess(WorkerProcess* worker, bool* killed) {
  if (worker->toChild >= 0) close(worker->toChild);
  if (worker->fromChild >= 0) close(worker->fromChild);
  int status = 0;
  bool reaped = worker->pid > 0 && waitpid(worker->pid, &status, 0) == worker->pid;
  *worker = WorkerProcess();
  bool signalled = reaped && WIFSIGNALED(status);
  if (killed != nullptr) *killed = signalled;
  if (signalled)
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  if (reaped && WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace velmora_cli
