// The worker pool's policy, apart from any system: which worker gets which
// document, what a worker that ends costs, and when a document has failed.
// It makes no system call. It talks to its workers through a WorkerLink
// (processes and pipes in process_posix.cc and process_windows.cc, fakes in
// the tests) and is driven by the events the link's owner reports: bytes
// from a worker, a worker that ended.
//
// What comes out never depends on timing. A worker answers its tasks in the
// order it got them (see cli/workers/wire.h), and says when it starts on one, so
// when a worker ends only the task it had started and not answered was on
// it; the tasks waiting behind it are handed to other workers as they are.
// The started one gets another worker too, and fails (through `lost`) only
// when it has now ended two workers. Every other task gets the result its
// worker computes, which is the result one process computes.
#ifndef VELMORA_CLI_WORKERS_POOL_H_
#define VELMORA_CLI_WORKERS_POOL_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/workers/wire.h"

namespace velmora_cli {

// How the pool reaches its workers: slots 0 to workers - 1, each holding one
// worker process (or none) at a time.
class WorkerLink {
 public:
  virtual ~WorkerLink() {}
  // Starts a worker in `slot`, which holds none. False, with the reason in
  // *error, when none can be started.
  virtual bool start(int slot, std::string* error) = 0;
  // Hands the worker in `slot` one frame: `header` then `body`. Never waits
  // for the worker: what its pipe cannot take now is kept and written later.
  virtual void send(int slot, const std::string& header,
                    const std::shared_ptr<const std::string>& body) = 0;
  // Ends the link to the worker in `slot` (which has ended, or must) and
  // says how the worker ended.
  virtual std::string stop(int slot) = 0;
};

struct PoolPlan {
  int workers = 1;
  // Tasks a worker may hold unanswered, and the bytes they may take beyond
  // the first: enough that a worker never waits for the parent between small
  // documents, few enough that a slow document holds up little behind it.
  size_t tasksPerWorker = 8;
  size_t bytesPerWorker = 64 << 10;
  // Worker processes that may be started in all, replacements included; -1:
  // no limit. Tests use it to stand for a system that refuses new processes.
  int startLimit = -1;
};

class Pool {
 public:
  // A task's result, as soon as it is known (not in submission order).
  using Answered = std::function<void(uint64_t id, std::string result)>;
  // The result of a task that failed without a result of its own.
  using Lost = std::function<std::string(const std::string& task, const std::string& why)>;
  // Computes a task in the calling process: for when no worker is left.
  using RunHere = std::function<std::string(const std::string& task)>;
  // A line for standard error about the workers themselves.
  using Note = std::function<void(const std::string& message)>;

  Pool(const PoolPlan& plan, WorkerLink* link, Answered answered, Lost lost, RunHere runHere,
       Note note);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Starts every worker.
  void start();
  // Ends every worker still running (their input ends); tasks not yet
  // answered are dropped.
  void stop();

  // Adds a task and gives its id: 0, 1, 2... in submission order. It goes to
  // a worker now or as soon as one has room; with no worker left it is
  // computed here (and done) before submit returns.
  uint64_t submit(std::string task);

  // Whether a task submitted now would go to a worker at once (or be
  // computed here): the owner reads more input only while this holds.
  bool hasRoom() const;
  // Every task submitted has had its result.
  bool idle() const { return unanswered_ == 0; }

  // Bytes that the worker in `slot` wrote.
  void received(int slot, const char* data, size_t size);
  // The worker in `slot` ended: its output reached its end, or broke.
  void ended(int slot);

  bool running(int slot) const { return workers_[static_cast<size_t>(slot)].running; }
  int runningWorkers() const;

 private:
  struct Held {
    uint64_t id;
    std::shared_ptr<const std::string> task;
    int ends;  // workers that ended while working on it
  };
  struct Slot {
    bool running = false;
    std::deque<Held> held;  // in the order sent: the worker answers so
    size_t heldBytes = 0;
    bool frontTaken = false;  // the worker started on held.front()
    bool tookAny = false;     // since it started
    int emptyEnds = 0;        // ends in a row without starting on any task
    FrameReader reader;
  };

  bool startSlot(size_t slot);
  bool hasRoom(const Slot& s) const;
  // Hands waiting tasks to workers with room, least loaded first; computes
  // them here when no worker is left.
  void dispatch();
  void finish(const Held& h, std::string result);
  void tell(const std::string& message);

  PoolPlan plan_;
  WorkerLink* link_;
  Answered answered_;
  Lost lost_;
  RunHere runHere_;
  Note note_;
  std::vector<Slot> workers_;
  std::deque<Held> waiting_;  // by id: tasks given back come first
  uint64_t nextId_ = 0;
  uint64_t unanswered_ = 0;
  int starts_ = 0;
  std::string lastNote_;
};

// Hands results on in id order, each as soon as every earlier one has gone.
class InOrder {
 public:
  explicit InOrder(std::function<void(const std::string& result)> emit) : emit_(std::move(emit)) {}
  void put(uint64_t id, std::string result);
  // Results kept for an earlier one still missing.
  size_t kept() const { return kept_.size(); }

 private:
  std::function<void(const std::string& result)> emit_;
  std::map<uint64_t, std::string> kept_;
  uint64_t next_ = 0;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_POOL_H_
