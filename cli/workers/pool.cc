/*
 * Carries out the pool's policy. submit queues tasks in waiting_, and dispatch sends each one to
 * the least loaded slot with room. received parses each worker's kTaken and kResult frames and
 * finishes that worker's front task. ended gives the dead worker's tasks back in id order, charges
 * the started task, and refills the slot unless it keeps ending empty. InOrder then re-sequences
 * the answers by id.
 */
#include "cli/workers/pool.h"

#include <algorithm>
#include <utility>

namespace velmora_cli {

namespace {

// Workers in a row that may end in one slot before starting on any task
// (killed at start-up, or a system that ends them) before the slot is left
// empty: such ends are no document's fault, so without a bound they would
// go on for ever.
const int kEmptyEndsAllowed = 3;

}  // namespace

Pool::Pool(const PoolPlan& plan, WorkerLink* link, Answered answered, Lost lost, RunHere runHere,
           Note note)
    : plan_(plan),
      link_(link),
      answered_(std::move(answered)),
      lost_(std::move(lost)),
      runHere_(std::move(runHere)),
      note_(std::move(note)),
      workers_(static_cast<size_t>(std::max(plan.workers, 1))) {}

void Pool::start() {
  for (size_t i = 0; i < workers_.size(); i++) startSlot(i);
}

void Pool::stop() {
  for (size_t i = 0; i < workers_.size(); i++) {
    if (!workers_[i].running) continue;
    link_->stop(static_cast<int>(i));
    workers_[i].running = false;
  }
}

int Pool::runningWorkers() const {
  int n = 0;
  for (const Slot& s : workers_) n += s.running ? 1 : 0;
  return n;
}

bool Pool::startSlot(size_t slot) {
  std::string error;
  // Every attempt counts against startLimit, including failed starts and replacements.
  if (plan_.startLimit >= 0 && starts_ >= plan_.startLimit) {
    error = "cannot start a worker process: no more may be started";
  } else {
    starts_++;
    if (link_->start(static_cast<int>(slot), &error)) {
      // emptyEnds survives the reset, so that ends in a row are counted across restarts.
      // Everything else in the slot starts fresh.
      int emptyEnds = workers_[slot].emptyEnds;
      workers_[slot] = Slot();
      workers_[slot].running = true;
      workers_[slot].emptyEnds = emptyEnds;
      return true;
    }
  }
  tell(error + "; going on with " + std::to_string(runningWorkers()) + " of " +
       std::to_string(workers_.size()) + " workers");
  return false;
}

void Pool::tell(const std::string& message) {
  // The same message is noted only once in a row.
  if (message != lastNote_) note_(message);
  lastNote_ = message;
}

bool Pool::hasRoom(const Slot& s) const {
  // An empty running worker always has room, even for a task above the byte limit. For example,
  // with limits of 8 tasks and 64 KiB, a worker holding 7 tasks of 10 KiB (70 KiB) has none.
  return s.running && (s.held.empty() || (s.held.size() < plan_.tasksPerWorker &&
                                          s.heldBytes < plan_.bytesPerWorker));
}

bool Pool::hasRoom() const {
  if (!waiting_.empty()) return false;
  bool anyRunning = false;
  for (const Slot& s : workers_) {
    if (hasRoom(s)) return true;
    anyRunning = anyRunning || s.running;
  }
  // With no worker running, a task would be computed here at once, which counts as room.
  return !anyRunning;
}

uint64_t Pool::submit(std::string task) {
  uint64_t id = nextId_++;
  unanswered_++;
  waiting_.push_back(Held{id, std::make_shared<const std::string>(std::move(task)), 0});
  dispatch();
  return id;
}

void Pool::dispatch() {
  while (!waiting_.empty()) {
    size_t best = workers_.size();
    for (size_t i = 0; i < workers_.size(); i++) {
      // The strict comparison keeps the lowest slot among ties. With held sizes 2, 1, 1, slot 1
      // wins.
      if (hasRoom(workers_[i]) &&
          (best == workers_.size() || workers_[i].held.size() < workers_[best].held.size()))
        best = i;
    }
    if (best < workers_.size()) {
      Slot& s = workers_[best];
      s.held.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
      const Held& h = s.held.back();
      s.heldBytes += h.task->size();
      link_->send(static_cast<int>(best), frameHeader(FrameKind::kTask, h.task->size()), h.task);
      continue;
    }
    // received and ended call dispatch again once room appears.
    if (runningWorkers() > 0) return;  // all full: more when one answers
    Held h = std::move(waiting_.front());
    waiting_.pop_front();
    // Only reached when no worker runs. Each remaining task is finished here, synchronously,
    // before the loop goes on.
    if (runHere_) {
      tell("no worker process left; summarizing the rest in this process");
      finish(h, runHere_(*h.task));
    } else {
      finish(h, lost_(*h.task, "no worker process is left"));
    }
  }
}

void Pool::finish(const Held& h, std::string result) {
  unanswered_--;
  answered_(h.id, std::move(result));
}

void Pool::received(int slot, const char* data, size_t size) {
  Slot& s = workers_[static_cast<size_t>(slot)];
  if (!s.running) return;
  s.reader.add(data, size);
  FrameKind kind;
  std::string body;
  while (s.reader.next(&kind, &body)) {
    // A kTaken is valid only for an unstarted front task. A second kTaken before its result breaks
    // the protocol.
    if (kind == FrameKind::kTaken && !s.held.empty() && !s.frontTaken) {
      s.frontTaken = true;
      s.tookAny = true;
    } else if (kind == FrameKind::kResult && s.frontTaken) {
      Held h = std::move(s.held.front());
      s.held.pop_front();
      s.heldBytes -= h.task->size();
      s.frontTaken = false;
      finish(h, std::move(body));
    } else {
      // Returns at once, because ended replaces this slot's state, including its reader.
      ended(slot);  // no answer this protocol allows: the worker is broken
      return;
    }
  }
  // Bytes that are no frame end the worker just as a bad frame does.
  if (s.reader.damaged()) {
    ended(slot);
    return;
  }
  // Answered tasks freed room, so waiting ones may now go out.
  dispatch();
}

void Pool::ended(int slot) {
  Slot& s = workers_[static_cast<size_t>(slot)];
  if (!s.running) return;
  std::string how = link_->stop(slot);
  s.running = false;
  std::deque<Held> held;
  held.swap(s.held);
  // Only the front task can have been started. The tasks behind it go back with their ends
  // unchanged.
  if (s.frontTaken) {
    Held& on = held.front();
    // The first end sends the task back (ends 1). The next worker that ends on it makes 2, and the
    // task is lost.
    if (++on.ends >= 2) {
      Held h = std::move(on);
      held.pop_front();
      finish(h, lost_(*h.task, "the worker process ended twice on this document (" + how + ")"));
    }
  }
  // Given back before any task not yet handed out, in submission order.
  waiting_.insert(waiting_.begin(), std::make_move_iterator(held.begin()),
                  std::make_move_iterator(held.end()));
  // Sorting the whole queue also merges these with tasks given back earlier by other slots.
  std::stable_sort(waiting_.begin(), waiting_.end(),
                   [](const Held& a, const Held& b) { return a.id < b.id; });
  // With kEmptyEndsAllowed at 3, the third start-up death in a row leaves the slot empty.
  s.emptyEnds = s.tookAny ? 0 : s.emptyEnds + 1;
  if (s.emptyEnds >= kEmptyEndsAllowed) {
    tell("worker processes keep ending before they start on a document; going on with " +
         std::to_string(runningWorkers()) + " of " + std::to_string(workers_.size()) + " workers");
  } else {
    // If the restart fails, the slot stays empty, and dispatch may then compute the tasks here.
    startSlot(static_cast<size_t>(slot));
  }
  dispatch();
}

void InOrder::put(uint64_t id, std::string result) {
  // Early results wait in kept_. For example, with next_ at 0, puts of 2 and then 1 are kept, and
  // a put of 0 emits 0, 1 and 2.
  if (id != next_) {
    kept_.emplace(id, std::move(result));
    return;
  }
  emit_(result);
  next_++;
  for (auto it = kept_.begin(); it != kept_.end() && it->first == next_; it = kept_.erase(it)) {
    emit_(it->second);
    next_++;
  }
}

}  // namespace velmora_cli
