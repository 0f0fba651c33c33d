/*
 * Joins a Pool to an InOrder, so results reach `emit` in task order. The workers start as the pool
 * is built.
 */
#include "cli/workers/batch_pool.h"

#include <utility>

namespace velmora_cli {

BatchPool::BatchPool(const WorkerPlan& plan, WorkerLink* link, const Emit& emit, const Lost& lost,
                     const Work& work, const Note& note)
    : order_(emit),
      pool_(
          plan.pool, link,
          [this](uint64_t id, std::string result) { order_.put(id, std::move(result)); }, lost,
          work, note) {
  // order_ is declared before pool_, so it exists before start() can deliver any answer.
  pool_.start();
}

}  // namespace velmora_cli
