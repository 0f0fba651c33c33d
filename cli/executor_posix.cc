// The service's worker processes: one thread per worker slot hands that
// worker one task at a time over a pipe pair and waits for its answer, so a
// crash loses only the task in hand.
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/executor.h"
#include "cli/pipe.h"
#include "cli/worker_process_posix.h"

namespace velmora_cli {

namespace {

// Tasks a worker may hold (the one it works on and the next), and the
// largest that may wait in its pipe: well under a pipe's 64 KiB.
const size_t kAhead = 2;
const size_t kAheadBytes = 32 << 10;

using Worker = WorkerProcess;

// Only a signal is worth naming to a client; any exit is just an end.
std::string reap(Worker* w) {
  bool killed = false;
  std::string how = stopWorkerProcess(w, &killed);
  return killed ? "the worker process was " + how : "the worker process ended";
}

class ProcessExecutor : public Executor {
 public:
  ProcessExecutor(size_t queueLimit, const Work& work) : queue_(queueLimit), work_(work) {}

  ~ProcessExecutor() override { drain(); }

  bool start(int jobs, std::string* error) {
    workers_.resize(static_cast<size_t>(jobs));
    for (Worker& w : workers_) {
      if (!startWorkerProcess(work_, &w, error)) {
        for (Worker& started : workers_) {
          if (started.pid > 0) reap(&started);
        }
        return false;
      }
    }
    for (size_t i = 0; i < workers_.size(); i++) threads_.emplace_back([this, i] { serve(i); });
    return true;
  }

  bool submit(std::string task, Done done) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!queue_.push(TaskQueue::Item{std::move(task), std::move(done)})) return false;
    ready_.notify_one();
    return true;
  }

  void drain() override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.close();
      ready_.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    for (Worker& w : workers_) {
      if (w.pid > 0) reap(&w);
    }
  }

 private:
  // A task handed to the slot's worker.
  struct Sent {
    TaskQueue::Item item;
    bool written = false;  // to the worker now in the slot
    bool taken = false;    // the worker said it started on it
    int ends = 0;          // workers that ended before it was taken
  };

  // One slot: takes tasks until the queue is closed and empty. The worker
  // gets its next task while it works on one, so it never waits for this
  // thread between documents; only a task small enough for the pipe goes
  // ahead, so writing it never waits on a worker busy writing a result.
  void serve(size_t slot) {
    std::deque<Sent> sent;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock_);
        if (sent.empty())
          ready_.wait(hold, [this] { return queue_.size() > 0 || queue_.closed(); });
        while (sent.size() < kAhead && queue_.size() > 0 &&
               (sent.empty() || queue_.frontSize() <= kAheadBytes)) {
          sent.emplace_back();
          queue_.pop(&sent.back().item);
        }
        if (sent.empty()) return;  // closed and empty
      }
      Worker& w = workers_[slot];
      std::string why;
      bool alive = w.pid > 0 || respawn(slot, &why);
      for (Sent& s : sent) {
        if (!alive || s.written) continue;
        alive = writeFrame(w.toChild, FrameKind::kTask, s.item.task);
        s.written = true;
      }
      FrameKind kind = FrameKind::kTaken;
      std::string body;
      while (alive && kind == FrameKind::kTaken) {
        alive = readFrame(w.fromChild, &kind, &body);
        if (alive && kind == FrameKind::kTaken) {
          for (Sent& s : sent) {
            if (!s.taken) {
              s.taken = true;
              break;
            }
          }
        }
      }
      if (alive && kind == FrameKind::kResult && sent.front().taken) {
        sent.front().item.done(true, body);
        sent.pop_front();
        continue;
      }
      // The worker died (or spoke nonsense): the task it had started fails
      // with the reason, the others go to its replacement.
      if (w.pid > 0) why = reap(&w) + why;
      // A worker that ends before it takes its task, twice, was ended by it.
      if (sent.front().taken || ++sent.front().ends >= 2) {
        sent.front().item.done(false, why);
        sent.pop_front();
      }
      bool replaced = sent.empty() || respawn(slot, &why);
      for (Sent& s : sent) s.written = false;
      if (!replaced) {
        for (Sent& s : sent) s.item.done(false, why);
        sent.clear();
      }
    }
  }

  bool respawn(size_t slot, std::string* why) {
    std::string error;
    if (startWorkerProcess(work_, &workers_[slot], &error)) return true;
    *why += "; " + error;
    return false;
  }

  std::mutex lock_;
  std::condition_variable ready_;
  TaskQueue queue_;
  Work work_;
  std::vector<Worker> workers_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::unique_ptr<Executor> startProcessExecutor(int jobs, size_t queueLimit, const Work& work,
                                               std::string* error) {
  // A dead worker must show as a failed write, not end the host.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<ProcessExecutor> e(new ProcessExecutor(queueLimit, work));
  if (!e->start(jobs < 1 ? 1 : jobs, error)) return nullptr;
  return e;
}

}  // namespace velmora_cli
