#include "engine/request_report.h"

#include <algorithm>

namespace velmora {

int32_t LineBreaks::originalOffset(int32_t offset) const {
  if (at == nullptr || count == 0) return offset;
  // The removed bytes that stood before it: those at `offset` or less.
  return offset + static_cast<int32_t>(std::upper_bound(at, at + count, offset) - at);
}

int32_t LineBreaks::originalEnd(int32_t end) const {
  if (end <= 0) return originalOffset(end);
  return originalOffset(end - 1) + 1;
}

}  // namespace velmora
