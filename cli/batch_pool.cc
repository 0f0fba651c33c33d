/*
 * Builds a worker pool from a WorkerPlan and starts it, passing each result with its id to order_,
 * which was built on the caller's emit callback.
 */
#include "cli/batch_pool.h"

#include <utility>

namespace velmora_cli {

namespace {

// The plan's jobs count becomes the pool's worker count.
PoolPlan poolPlanOf(const WorkerPlan& plan) {
  PoolPlan poolPlan;
  poolPlan.workers = plan.jobs;
  poolPlan.tasksPerWorker = plan.tasksPerWorker;
  poolPlan.startLimit = plan.startLimit;
  return poolPlan;
}

}  // namespace

BatchPool::BatchPool(const WorkerPlan& plan, WorkerLink* link, const Emit& emit, const Lost& lost,
                     const Work& work, const Note& note)
    : order_(emit),
      pool_(
          poolPlanOf(plan), link,
          [this](uint64_t id, std::string result) { order_.put(id, std::move(result)); }, lost,
          work, note) {
  // Started in the body, after every member is built, so results the pool delivers find order_
  // ready.
  pool_.start();
}

}  // namespace velmora_cli
