// fork + pipes. The pool (cli/workers/pool.h) decides; this file starts the workers,
// moves the bytes and waits, in one poll over every worker's pipes and, when
// the input is standard input, over that too: a result is written as soon
// as it is known, whatever the input side is doing. The parent never blocks
// on a write to a worker (a worker busy writing a large result never waits
// on a parent stuck writing it a large task).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "cli/workers/batch_pool.h"
#include "cli/workers/pipe.h"
#include "cli/workers/pool.h"
#include "cli/workers/process.h"
#include "cli/workers/worker_process_posix.h"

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

size_t readSomeFromPipe(PipeEnd fd, char* data, size_t size) {
  ssize_t n;
  do {
    n = read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

namespace {

// Pieces of frames gathered into one writev.
const int kPiecesPerWrite = 64;
const size_t kReadChunk = 64 << 10;

// Whether `file` holds bytes read from its descriptor but not yet taken:
// then the descriptor may have nothing while a whole line waits here.
bool bufferedInput(FILE* file) {
#if defined(__GLIBC__)
  return file->_IO_read_ptr < file->_IO_read_end;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  return file->_r > 0;
#else
  (void)file;
  return false;  // then a line already read ahead waits for more input or its end
#endif
}

// Standard input can be read without waiting: bytes, or its end.
bool inputReady() {
  if (bufferedInput(stdin)) return true;
  pollfd p{0, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

class ForkedWorkers : public WorkerLink {
 public:
  ForkedWorkers(size_t slots, const Work& work) : slots_(slots), work_(work) {}

  bool start(int slot, std::string* error) override {
    WorkerProcess started;
    if (!startWorkerProcess(work_, &started, error)) return false;
    fcntl(started.toChild, F_SETFL, fcntl(started.toChild, F_GETFL) | O_NONBLOCK);
    Slot& s = slots_[static_cast<size_t>(slot)];
    s = Slot();
    s.process = started;
    return true;
  }

  void send(int slot, const std::string& header,
            const std::shared_ptr<const std::string>& body) override {
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.outbox.push_back(Piece{std::make_shared<const std::string>(header), 0});
    if (!body->empty()) s.outbox.push_back(Piece{body, 0});
  }

  std::string stop(int slot) override {
    Slot& s = slots_[static_cast<size_t>(slot)];
    std::string how = stopWorkerProcess(&s.process);
    s = Slot();
    return how;
  }

  // Writes what the worker's pipe takes now without waiting. A worker that
  // is gone shows on its result pipe; what it was sent is then dropped.
  void sendSome(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    while (!s.outbox.empty()) {
      iovec pieces[kPiecesPerWrite];
      int count = 0;
      for (auto it = s.outbox.begin(); it != s.outbox.end() && count < kPiecesPerWrite; ++it) {
        pieces[count].iov_base = const_cast<char*>(it->bytes->data() + it->at);
        pieces[count].iov_len = it->bytes->size() - it->at;
        count++;
      }
      ssize_t n = writev(s.process.toChild, pieces, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        s.outbox.clear();
        return;
      }
      size_t left = static_cast<size_t>(n);
      while (left > 0) {
        Piece& p = s.outbox.front();
        size_t rest = p.bytes->size() - p.at;
        if (left < rest) {
          p.at += left;
          break;
        }
        left -= rest;
        s.outbox.pop_front();
      }
    }
  }

  bool waitingToSend(int slot) const { return !slots_[static_cast<size_t>(slot)].outbox.empty(); }
  int toChild(int slot) const { return slots_[static_cast<size_t>(slot)].process.toChild; }
  int fromChild(int slot) const { return slots_[static_cast<size_t>(slot)].process.fromChild; }

 private:
  struct Piece {
    std::shared_ptr<const std::string> bytes;
    size_t at;
  };
  struct Slot {
    WorkerProcess process;
    std::deque<Piece> outbox;
  };
  std::vector<Slot> slots_;
  const Work& work_;
};

void drive(const WorkerPlan& plan, const TaskInput& input, const Work& work, const Emit& emit,
           const Lost& lost, const Note& note) {
  ForkedWorkers link(static_cast<size_t>(plan.pool.workers), work);
  BatchPool batch(plan, &link, emit, lost, work, note);
  Pool& pool = batch.pool();
  bool more = true;
  std::vector<pollfd> polls;
  std::vector<int> slots;  // of each poll entry; -1: standard input
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    bool waitForInput = false;
    while (more && pool.hasRoom()) {
      if (input.readsStandardInput && input.readsStandardInput() && !inputReady()) {
        waitForInput = true;
        break;
      }
      std::string task;
      if (!input.next(&task)) {
        more = false;
        break;
      }
      pool.submit(std::move(task));
    }
    if (!more && pool.idle()) break;
    polls.clear();
    slots.clear();
    for (int i = 0; i < plan.pool.workers; i++) {
      if (!pool.running(i)) continue;
      link.sendSome(i);
      polls.push_back(pollfd{link.fromChild(i), POLLIN, 0});
      slots.push_back(i);
      if (link.waitingToSend(i)) {
        polls.push_back(pollfd{link.toChild(i), POLLOUT, 0});
        slots.push_back(i);
      }
    }
    if (waitForInput) {
      polls.push_back(pollfd{0, POLLIN, 0});
      slots.push_back(-1);
    }
    if (polls.empty()) continue;  // no worker left: the pool computes here
    if (poll(polls.data(), polls.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // Cannot wait on the workers: they count as ended.
      for (pollfd& p : polls) p.revents = POLLERR;
    }
    std::vector<bool> ended(static_cast<size_t>(plan.pool.workers), false);
    for (size_t k = 0; k < polls.size(); k++) {
      int slot = slots[k];
      if (polls[k].revents == 0 || slot < 0 || ended[static_cast<size_t>(slot)]) continue;
      if (polls[k].events == POLLOUT) {
        link.sendSome(slot);
        continue;
      }
      ssize_t n;
      do {
        n = read(link.fromChild(slot), buffer.data(), buffer.size());
      } while (n < 0 && errno == EINTR);
      if (n > 0) {
        pool.received(slot, buffer.data(), static_cast<size_t>(n));
        if (!pool.running(slot)) ended[static_cast<size_t>(slot)] = true;
        continue;
      }
      pool.ended(slot);
      ended[static_cast<size_t>(slot)] = true;
    }
  }
  pool.stop();
}

}  // namespace

const char kWorkerArgument[] = "--worker-process";

bool serveAsWorker(const Setup& setup) {
  FrameKind kind;
  std::string bytes;
  Work work;
  if (!readFrame(0, &kind, &bytes) || kind != FrameKind::kSetup || !setup(bytes, &work))
    return false;
  return serveTasks(0, 1, work);
}

void runInWorkers(const WorkerPlan& plan, const TaskInput& input, const Work& work,
                  const Emit& emit, const Lost& lost, const Note& note) {
  // A dead worker must show as a failed write, not kill this process.
  struct sigaction ignore, saved;
  std::memset(&ignore, 0, sizeof(ignore));
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  drive(plan, input, work, emit, lost, note);
  sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace velmora_cli
