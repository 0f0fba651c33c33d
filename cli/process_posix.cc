// fork + pipes. Each worker reads one framed task at a time and answers with
// one framed result. The parent keeps several tasks in flight per worker, so
// a worker finds its next task waiting instead of sleeping through a round
// trip; it writes to the workers without blocking (a worker busy writing a
// large result never waits on a parent stuck writing it a large task) and
// keeps finished results until every earlier one has been emitted.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "cli/frame.h"
#include "cli/process.h"

namespace velmora_cli {

bool writeToPipe(PipeEnd fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool readFromPipe(PipeEnd fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

// Tasks a worker may hold unanswered, and the bytes of their frames beyond
// the first: enough that it never waits for the parent between small
// documents, few enough that a slow document holds up little behind it.
const size_t kMaxHeld = 8;
const size_t kHeldBytes = 64 << 10;
// A result length past this is garbage from a dying worker.
const uint64_t kLargestResult = uint64_t(1) << 40;

// A task handed to a worker. `frameEnd`: where its frame ends in all the
// bytes ever sent to that worker.
struct Held {
  uint64_t index;
  std::string task;
  int handovers;
  uint64_t frameEnd;
};

struct Worker {
  pid_t pid = -1;  // -1: no process in this slot
  int toChild = -1;
  int fromChild = -1;
  std::deque<Held> held;  // oldest first: the worker answers in this order
  size_t heldBytes = 0;
  std::string outbox;  // frames not yet written, from outboxSent on
  size_t outboxSent = 0;
  std::string inbox;         // bytes read from the worker that make no whole result yet
  uint64_t sent = 0;         // bytes written to the worker so far
  bool writeFailed = false;  // its end of the pipe is gone: it died
};

// A task taken from the source, with its place in the output.
struct Pending {
  uint64_t index;
  std::string task;
  int handovers;  // failed attempts to hand it to a worker
};

[[noreturn]] void workerLoop(int in, int out, const Work& work) {
  serveFrames(in, out, work);
  _exit(0);  // no exit handlers, no flushing of the parent's buffers
}

bool spawn(std::vector<Worker>* workers, size_t slot, const Work& work, std::string* error) {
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
    for (const Worker& other : *workers) {
      if (other.toChild >= 0) close(other.toChild);
      if (other.fromChild >= 0) close(other.fromChild);
    }
    close(down[1]);
    close(up[0]);
    workerLoop(down[0], up[1], work);
  }
  close(down[0]);
  close(up[1]);
  // Writes that would block are left for later; the parent never waits on
  // a worker's input.
  fcntl(down[1], F_SETFL, fcntl(down[1], F_GETFL) | O_NONBLOCK);
  Worker& w = (*workers)[slot];
  w = Worker();
  w.pid = pid;
  w.toChild = down[1];
  w.fromChild = up[0];
  return true;
}

std::string reap(Worker* w) {
  if (w->toChild >= 0) close(w->toChild);
  if (w->fromChild >= 0) close(w->fromChild);
  w->toChild = w->fromChild = -1;
  int status = 0;
  std::string why = "the worker process ended";
  if (w->pid > 0 && waitpid(w->pid, &status, 0) == w->pid && WIFSIGNALED(status))
    why = std::string("the worker process was killed by signal ") +
          std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  w->pid = -1;
  return why;
}

// The pool: worker slots, the tasks not yet handed out, the results not yet
// emitted.
class Pool {
 public:
  Pool(const WorkerPlan& plan, const NextTask& next, const Work& work, const Emit& emit,
       const Lost& lost, const Note& note)
      : plan_(plan), next_(next), work_(work), emit_(emit), lost_(lost), note_(note) {}

  void run() {
    workers_.resize(static_cast<size_t>(plan_.jobs));
    for (size_t i = 0; i < workers_.size(); i++) start(i);
    for (;;) {
      handOut();
      // The tasks handed out go in one write per worker.
      for (Worker& w : workers_) {
        if (w.pid > 0 && !w.outbox.empty()) sendSome(&w);
      }
      if (live() == 0) runOneHere();
      if (!waitForResults()) break;
      emitReady();
    }
    emitReady();
    for (Worker& w : workers_) {
      if (w.pid > 0) reap(&w);
    }
  }

 private:
  // A new worker in `slot`; false (noted) when none can be had.
  bool start(size_t slot) {
    std::string error;
    if (plan_.startLimit >= 0 && starts_ >= plan_.startLimit) {
      error = "cannot start a worker process: no more may be started";
    } else {
      starts_++;
      if (spawn(&workers_, slot, work_, &error)) return true;
    }
    workers_[slot] = Worker();
    tell(error + "; going on with " + std::to_string(live()) + " of " + std::to_string(plan_.jobs) +
         " workers");
    return false;
  }

  void tell(const std::string& message) {
    if (message != lastNote_) note_(message);
    lastNote_ = message;
  }

  int live() const {
    int n = 0;
    for (const Worker& w : workers_) n += w.pid > 0 ? 1 : 0;
    return n;
  }

  // The next task: one given back first, else a new one from the source.
  bool take(Pending* p) {
    if (!retry_.empty()) {
      *p = retry_.front();
      retry_.pop_front();
      return true;
    }
    if (exhausted_ || !next_(&p->task)) {
      exhausted_ = true;
      return false;
    }
    p->index = taken_++;
    p->handovers = 0;
    return true;
  }

  // An idle worker has nothing to say: readable or hung up means it died.
  static bool diedIdle(const Worker& w) {
    pollfd p{w.fromChild, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  static bool canTakeMore(const Worker& w) {
    return w.pid > 0 && !w.writeFailed &&
           (w.held.empty() || (w.held.size() < kMaxHeld && w.heldBytes < kHeldBytes));
  }

  // Gives each worker one more task in turn until all are full or the tasks
  // run out.
  void handOut() {
    for (bool gave = true; gave;) {
      gave = false;
      for (size_t i = 0; i < workers_.size(); i++) {
        Worker& w = workers_[i];
        if (!canTakeMore(w)) continue;
        if (w.held.empty() && diedIdle(w)) {
          reap(&w);
          if (!start(i)) continue;
        }
        Pending p;
        if (!take(&p)) return;
        uint64_t size = p.task.size();
        w.outbox.append(reinterpret_cast<const char*>(&size), sizeof(size));
        w.outbox += p.task;
        uint64_t queued = w.outbox.size() - w.outboxSent;
        w.held.push_back(Held{p.index, std::string(), p.handovers, w.sent + queued});
        w.held.back().task.swap(p.task);
        w.heldBytes += static_cast<size_t>(sizeof(size) + size);
        gave = true;
      }
    }
  }

  // Writes what the worker's pipe takes now without waiting.
  static void sendSome(Worker* w) {
    while (w->outboxSent < w->outbox.size() && !w->writeFailed) {
      ssize_t n =
          write(w->toChild, w->outbox.data() + w->outboxSent, w->outbox.size() - w->outboxSent);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) {
        // Gone: its end of the result pipe tells the rest.
        w->writeFailed = true;
        break;
      }
      w->outboxSent += static_cast<size_t>(n);
      w->sent += static_cast<uint64_t>(n);
    }
    if (w->outboxSent == w->outbox.size() || w->writeFailed) {
      w->outbox.clear();
      w->outboxSent = 0;
    }
  }

  // With no worker left, this process does the next task itself.
  void runOneHere() {
    Pending p;
    if (!take(&p)) return;
    tell("no worker process left; summarizing the rest in this process");
    done_[p.index] = work_(p.task);
  }

  // A worker ended (or sent garbage). It answers in order, so the oldest
  // task it holds is the one it was on: that one is lost, unless its frame
  // never reached the worker whole. The tasks behind it were never started:
  // they go to other workers, before any new task.
  void workerEnded(size_t slot) {
    Worker& w = workers_[slot];
    std::string why = reap(&w);
    std::deque<Pending> back;
    for (size_t k = 0; k < w.held.size(); k++) {
      Held& h = w.held[k];
      Pending p{h.index, std::string(), h.handovers};
      p.task.swap(h.task);
      if (k == 0 && w.sent >= h.frameEnd) {
        done_[p.index] = lost_(p.task, why);
        continue;
      }
      if (k == 0 && ++p.handovers >= 3) {
        // Handing it over keeps failing, which no task causes: do it here.
        tell(
            "worker processes keep dying before taking a document; summarizing it in this "
            "process");
        done_[p.index] = work_(p.task);
        continue;
      }
      back.push_back(p);
    }
    retry_.insert(retry_.begin(), back.begin(), back.end());
    std::sort(retry_.begin(), retry_.end(),
              [](const Pending& a, const Pending& b) { return a.index < b.index; });
    start(slot);
  }

  // Waits until some worker holding tasks answers, takes more input or
  // dies; false when nothing is left to wait for or to do.
  bool waitForResults() {
    std::vector<pollfd> polls;
    std::vector<size_t> slots;
    bool anyHeld = false;
    for (size_t i = 0; i < workers_.size(); i++) {
      const Worker& w = workers_[i];
      if (w.pid <= 0) continue;
      anyHeld = anyHeld || !w.held.empty();
      polls.push_back(pollfd{w.fromChild, POLLIN, 0});
      slots.push_back(i);
      if (!w.outbox.empty()) {
        polls.push_back(pollfd{w.toChild, POLLOUT, 0});
        slots.push_back(i);
      }
    }
    if (!anyHeld) return !done_.empty() || !retry_.empty() || !exhausted_;
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) return true;
      // Cannot wait on the workers: they count as dead.
      for (pollfd& p : polls) p.revents = POLLERR;
    }
    std::vector<bool> replaced(workers_.size(), false);
    for (size_t k = 0; k < polls.size(); k++) {
      if (polls[k].revents == 0 || replaced[slots[k]]) continue;
      Worker& w = workers_[slots[k]];
      if (polls[k].events == POLLOUT) {
        sendSome(&w);  // a dead worker shows on its result pipe
        continue;
      }
      if (w.held.empty() || polls[k].revents == POLLERR || !receive(&w)) {
        workerEnded(slots[k]);
        replaced[slots[k]] = true;
      }
    }
    return true;
  }

  // Reads what the worker has written, in one read, and gives each whole
  // result to the oldest task it holds (it answers in order). False when
  // the worker is gone or wrote something that is no result.
  bool receive(Worker* w) {
    char buffer[64 * 1024];
    ssize_t n;
    do {
      n = read(w->fromChild, buffer, sizeof(buffer));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    w->inbox.append(buffer, static_cast<size_t>(n));
    size_t at = 0;
    uint64_t size = 0;
    while (w->inbox.size() - at >= sizeof(size)) {
      std::memcpy(&size, w->inbox.data() + at, sizeof(size));
      if (size > kLargestResult || w->held.empty()) return false;  // garbage
      if (w->inbox.size() - at - sizeof(size) < size) break;       // not all here yet
      Held& h = w->held.front();
      done_[h.index].assign(w->inbox, at + sizeof(size), static_cast<size_t>(size));
      w->heldBytes -= static_cast<size_t>(sizeof(uint64_t) + h.task.size());
      w->held.pop_front();
      at += sizeof(size) + static_cast<size_t>(size);
    }
    w->inbox.erase(0, at);
    return true;
  }

  void emitReady() {
    while (!done_.empty() && done_.begin()->first == emitted_) {
      emit_(done_.begin()->second);
      done_.erase(done_.begin());
      emitted_++;
    }
  }

  const WorkerPlan& plan_;
  const NextTask& next_;
  const Work& work_;
  const Emit& emit_;
  const Lost& lost_;
  const Note& note_;
  std::vector<Worker> workers_;
  std::deque<Pending> retry_;
  std::map<uint64_t, std::string> done_;
  uint64_t taken_ = 0, emitted_ = 0;
  bool exhausted_ = false;
  int starts_ = 0;
  std::string lastNote_;
};

}  // namespace

const char kWorkerArgument[] = "--worker-process";

bool workersSupported() { return true; }

bool serveAsWorker(const Setup& setup) {
  std::string bytes;
  Work work;
  if (!readFrame(0, &bytes) || !setup(bytes, &work)) return false;
  return serveFrames(0, 1, work);
}

void runInWorkers(const WorkerPlan& plan, const NextTask& next, const Work& work, const Emit& emit,
                  const Lost& lost, const Note& note) {
  // A dead worker must show as a failed write, not kill this process.
  struct sigaction ignore, saved;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  Pool(plan, next, work, emit, lost, note).run();
  sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace velmora_cli
