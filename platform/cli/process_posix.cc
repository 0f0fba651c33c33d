// fork + pipes. Each worker reads one framed task at a time and answers with
// one framed result; the parent hands out tasks as workers become free and
// keeps finished results until every earlier one has been emitted.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/cli/process.h"

namespace velmora_cli {

namespace {

// Loops because write may take fewer bytes than asked; EINTR is retried, and any other failure or
// a zero write returns false, which is how a dead worker shows once SIGPIPE is ignored.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A zero read means the other end closed, so end of input before or inside a frame both return
// false; Serve treats that as the end of tasks.
bool ReadExactly(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A frame is an 8-byte length in host order (both ends are this program)
// and the bytes.
bool WriteFrame(int fd, const std::string& bytes) {
  uint64_t size = bytes.size();
  return WriteAll(fd, reinterpret_cast<const char*>(&size), sizeof(size)) &&
         WriteAll(fd, bytes.data(), bytes.size());
}

bool ReadFrame(int fd, std::string* bytes) {
  uint64_t size = 0;
  if (!ReadExactly(fd, reinterpret_cast<char*>(&size), sizeof(size))) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  // The size check keeps &(*bytes)[0] from indexing an empty string.
  return size == 0 || ReadExactly(fd, &(*bytes)[0], bytes->size());
}

struct Worker {
  pid_t pid = -1;
  int to_child = -1;
  int from_child = -1;
  bool busy = false;
  // Handed-out order of the task, which keys its result in RunInWorkers' done map.
  uint64_t task_index = 0;
  std::string task;  // kept for the result of a lost task
};

// Answers tasks until the input ends; false when the output breaks.
bool Serve(int in, int out, const Work& work) {
  std::string task;
  while (ReadFrame(in, &task)) {
    if (!WriteFrame(out, work(task))) return false;
  }
  return true;
}

[[noreturn]] void WorkerLoop(int in, int out, const Work& work) {
  Serve(in, out, work);
  _exit(0);  // no exit handlers, no flushing of the parent's buffers
}

bool Spawn(std::vector<Worker>* workers, size_t slot, const Work& work, std::string* error) {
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
    // The child inherits every earlier worker's pipe ends; closing them means a worker sees end of
    // input as soon as the parent closes its own to_child, not only after every sibling has exited
    // too.
    for (const Worker& other : *workers) {
      if (other.to_child >= 0) close(other.to_child);
      if (other.from_child >= 0) close(other.from_child);
    }
    close(down[1]);
    close(up[0]);
    WorkerLoop(down[0], up[1], work);
  }
  // With the child's ends closed here, a read from from_child returns end of file once the worker
  // dies.
  close(down[0]);
  close(up[1]);
  Worker& w = (*workers)[slot];
  w = Worker();
  w.pid = pid;
  w.to_child = down[1];
  w.from_child = up[0];
  return true;
}

// Closing to_child first lets a live worker's next read see end of input, so it returns from Serve
// and exits, and waitpid can collect it.
std::string Reap(Worker* w) {
  if (w->to_child >= 0) close(w->to_child);
  if (w->from_child >= 0) close(w->from_child);
  w->to_child = w->from_child = -1;
  int status = 0;
  std::string why = "the worker process ended";
  if (w->pid > 0 && waitpid(w->pid, &status, 0) == w->pid && WIFSIGNALED(status))
    why = std::string("the worker process was killed by signal ") +
          std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  w->pid = -1;
  return why;
}

}  // namespace

const char kWorkerArgument[] = "--worker-process";

bool WorkersSupported() { return true; }

bool ServeAsWorker(const Setup& setup) {
  std::string bytes;
  Work work;
  // The first frame on standard input holds the setup bytes; setup turns them into the Work that
  // answers every later frame.
  if (!ReadFrame(0, &bytes) || !setup(bytes, &work)) return false;
  return Serve(0, 1, work);
}

bool RunInWorkers(int jobs, const std::string&, const NextTask& next, const Work& work,
                  const Emit& emit, const Lost& lost, std::string* error) {
  // A dead worker must show as a failed write, not kill this process.
  struct sigaction ignore, saved;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);

  std::vector<Worker> workers(static_cast<size_t>(jobs));
  bool ok = true;
  // A spawn failure stops further spawning and skips the main loop; workers already started are
  // reaped at the end.
  for (size_t i = 0; i < workers.size() && ok; i++) ok = Spawn(&workers, i, work, error);

  std::map<uint64_t, std::string> done;
  uint64_t handed_out = 0, emitted = 0;
  bool more = ok;
  while (ok) {
    // Hand a task to every free worker.
    for (size_t i = 0; i < workers.size() && more; i++) {
      Worker& w = workers[i];
      if (w.busy) continue;
      std::string task;
      if (!next(&task)) {
        more = false;
        break;
      }
      w.busy = true;
      w.task_index = handed_out++;
      w.task = task;
      // A failed write means the worker is gone: lost fills the task's slot in done, and Spawn
      // puts a fresh idle worker in the same slot.
      if (!WriteFrame(w.to_child, task)) {
        done[w.task_index] = lost(task, Reap(&w));
        if (!Spawn(&workers, i, work, error)) ok = false;
      }
    }
    std::vector<pollfd> polls;
    std::vector<size_t> slots;
    for (size_t i = 0; i < workers.size(); i++) {
      if (!workers[i].busy) continue;
      polls.push_back(pollfd{workers[i].from_child, POLLIN, 0});
      slots.push_back(i);
    }
    // Ends once no worker is busy and no result waits; the loop also ends after a pass in which ok
    // turned false.
    if (polls.empty() && done.empty()) break;
    if (!polls.empty()) {
      if (poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) {
        *error = std::string("poll failed: ") + std::strerror(errno);
        ok = false;
        break;
      }
      for (size_t k = 0; k < polls.size(); k++) {
        // A worker that died reports POLLHUP, reaches ReadFrame, fails it and is handled as lost
        // and respawned.
        if (polls[k].revents == 0) continue;
        Worker& w = workers[slots[k]];
        std::string result;
        if (ReadFrame(w.from_child, &result)) {
          done[w.task_index] = result;
          w.busy = false;
        } else {
          done[w.task_index] = lost(w.task, Reap(&w));
          if (!Spawn(&workers, slots[k], work, error)) ok = false;
        }
        w.task.clear();
      }
    }
    // Results leave in task order: with results 0 and 2 in done and emitted at 0, result 0 is
    // emitted and 2 waits for 1.
    while (!done.empty() && done.begin()->first == emitted) {
      emit(done.begin()->second);
      done.erase(done.begin());
      emitted++;
    }
  }
  for (Worker& w : workers) {
    if (w.pid > 0) Reap(&w);
  }
  // Restores the caller's SIGPIPE handling.
  sigaction(SIGPIPE, &saved, nullptr);
  return ok;
}

}  // namespace velmora_cli
