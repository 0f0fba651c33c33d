// A one-line progress bar on standard error: documents, bytes, rate and time
// left. It draws only when enabled (standard error is a terminal), at most
// ten times a second, and erases itself before other messages.
#ifndef VELMORA_TOOLS_PROGRESS_H_
#define VELMORA_TOOLS_PROGRESS_H_

#include <stdint.h>

#include <chrono>
#include <string>

namespace velmora_cli {

class Progress {
 public:
  // Totals of -1 are unknown.
  Progress(bool enabled, int64_t totalDocuments, int64_t totalBytes);

  void add(uint64_t bytes, bool failed);
  // Erases the bar so that a message can be written.
  void clear();
  void finish();

 private:
  void draw();

  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool drawn_ = false;
  int64_t totalDocuments_, totalBytes_;
  int64_t documents_ = 0, failed_ = 0;
  uint64_t bytes_ = 0;
  Clock::time_point start_, lastDraw_;
};

// "1.5 MB" style.
std::string formatBytes(double bytes);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_PROGRESS_H_
