// The pool a batch of runInWorkers (cli/workers/process.h) runs on, the same on every
// system: the plan's limits, and results handed on in task order.
#ifndef VELMORA_CLI_WORKERS_BATCH_POOL_H_
#define VELMORA_CLI_WORKERS_BATCH_POOL_H_

#include "cli/workers/pool.h"
#include "cli/workers/process.h"

namespace velmora_cli {

class BatchPool {
 public:
  // Starts the pool's workers through `link`; each result reaches `emit`
  // once it and every earlier one are known.
  BatchPool(const WorkerPlan& plan, WorkerLink* link, const Emit& emit, const Lost& lost,
            const Work& work, const Note& note);
  BatchPool(const BatchPool&) = delete;
  BatchPool& operator=(const BatchPool&) = delete;

  Pool& pool() { return pool_; }

 private:
  InOrder order_;
  Pool pool_;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_WORKERS_BATCH_POOL_H_
