// Runs encoded tasks for a long-lived host (the HTTP service): each task is
// submitted on its own and its result comes back through a callback, with up
// to a fixed number running at once in worker processes.
#ifndef VELMORA_CLI_EXECUTOR_H_
#define VELMORA_CLI_EXECUTOR_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "cli/process.h"

namespace velmora_cli {

// Called once per accepted task, on a thread of the executor: `ok` and the
// result of `work`, or `ok` false and why the worker died on it.
using Done = std::function<void(bool ok, const std::string& result)>;

// The tasks waiting for a worker, first in first out, never more than
// `limit`. Not thread-safe: the executor holds its lock around it.
class TaskQueue {
 public:
  struct Item {
    std::string task;
    Done done;
  };

  explicit TaskQueue(size_t limit) : limit_(limit) {}

  // False, and the item dropped, when `limit` items already wait or the
  // queue is closed.
  bool push(Item item);
  // The oldest item; false when none waits.
  bool pop(Item* item);
  // Refuses every later push; the items already waiting stay.
  void close() { closed_ = true; }

  bool closed() const { return closed_; }
  // Bytes of the oldest item's task; 0 when none waits.
  size_t frontSize() const { return items_.empty() ? 0 : items_.front().task.size(); }
  size_t size() const { return items_.size(); }

 private:
  size_t limit_;
  bool closed_ = false;
  std::deque<Item> items_;
};

class Executor {
 public:
  virtual ~Executor() = default;

  // Queues `task`. False when the queue is full or the executor is
  // draining: then `done` is never called.
  virtual bool submit(std::string task, Done done) = 0;

  // Refuses new tasks, finishes every accepted one (each gets its `done`),
  // then stops the workers. Blocks until then.
  virtual void drain() = 0;
};

// Worker processes running `work`: `jobs` of them, and up to `queueLimit`
// tasks waiting beyond those running. A worker that dies (a crash on one
// document) fails only the task it held and is replaced. Null with *error
// when no worker can be started. Call before the host starts threads of its
// own: the first workers are forked here.
std::unique_ptr<Executor> startProcessExecutor(int jobs, size_t queueLimit, const Work& work,
                                               std::string* error);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_EXECUTOR_H_
