#include "engine/summary_report.h"

namespace velmora {

namespace {

// How many of the removed bytes stood before the byte at `offset`: those
// whose position is `offset` or less.
int32_t removedBefore(const LineBreaks& breaks, int32_t offset) {
  int32_t low = 0;
  int32_t high = breaks.count;
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (breaks.at[middle] <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace

int32_t LineBreaks::originalOffset(int32_t offset) const {
  if (at == nullptr || count == 0) return offset;
  return offset + removedBefore(*this, offset);
}

int32_t LineBreaks::originalEnd(int32_t end) const {
  if (end <= 0) return originalOffset(end);
  return originalOffset(end - 1) + 1;
}

}  // namespace velmora
