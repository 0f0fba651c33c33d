// A one-line progress bar on standard error: documents, bytes, rate and time
// left. It draws only when enabled (see progressWanted), at most ten times a
// second, never wider than the terminal (so it never wraps), and erases
// itself before other messages.
#ifndef VELMORA_CLI_SYSTEM_PROGRESS_H_
#define VELMORA_CLI_SYSTEM_PROGRESS_H_

#include <stdint.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace velmora_cli {

// Whether to draw it: asked for (no --no-progress), standard error a
// terminal, and one that moves the cursor (TERM is not "dumb"; `term` may be
// null).
bool progressWanted(bool asked, bool onTerminal, const char* term);

class Progress {
 public:
  // Totals of -1 are unknown; `columns` is the terminal's width, 0 when
  // unknown (80 is assumed). It draws on `sink`, standard error by default.
  Progress(bool enabled, int columns, int64_t totalDocuments, int64_t totalBytes,
           std::FILE* sink = stderr);

  void add(uint64_t bytes, bool failed);
  // Erases the bar so that a message can be written.
  void clear();
  void finish();

 private:
  void draw();

  using Clock = std::chrono::steady_clock;
  bool enabled_;
  size_t width_;  // longest line drawn, short of the last column
  std::FILE* sink_;
  bool drawn_ = false;
  int64_t totalDocuments_, totalBytes_;
  int64_t documents_ = 0, failed_ = 0;
  uint64_t bytes_ = 0;
  Clock::time_point start_, lastDraw_;
};

// "1.5 MB" style.
std::string formatBytes(double bytes);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_SYSTEM_PROGRESS_H_
