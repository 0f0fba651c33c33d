/*
 * A bounded first-in-first-out queue: push refuses items once it is closed or when limit_ items
 * wait, and pop moves out the oldest.
 */
#include "cli/executor.h"

#include <utility>

namespace velmora_cli {

bool TaskQueue::push(Item item) {
  if (closed_ || items_.size() >= limit_) return false;
  items_.push_back(std::move(item));
  return true;
}

bool TaskQueue::pop(Item* item) {
  if (items_.empty()) return false;
  *item = std::move(items_.front());
  items_.pop_front();
  return true;
}

}  // namespace velmora_cli
