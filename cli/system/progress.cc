/*
 * Progress counts documents, failures and bytes on every add and, when enabled, redraws one status
 * line at most every 100 ms. draw builds the line from those counts and the known totals, cuts it
 * to width_, and writes it after a carriage return followed by an erase-to-end-of-line escape, so
 * each draw overwrites the last. drawn_ ties the calls together: the first add draws at once,
 * clear erases only a drawn bar, and finish draws the final counts and ends the line.
 */
#include "cli/system/progress.h"

#include <cstdio>
#include <cstring>

namespace velmora_cli {

namespace {
const int kBarWidth = 24;
// Assumed when the terminal does not tell its width.
const int kDefaultColumns = 80;
}  // namespace

bool progressWanted(bool asked, bool onTerminal, const char* term) {
  return asked && onTerminal && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// Divides by 1024 up to TB: 1536 gives "1.5 KB", and 500 gives "500 B" with no decimal.
std::string formatBytes(double bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    unit++;
  }
  char text[32];
  std::snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// Columns of 0 or 1 count as unknown, so width_ is 79 then; 120 columns give 119.
Progress::Progress(bool enabled, int columns, int64_t totalDocuments, int64_t totalBytes,
                   std::FILE* sink)
    : enabled_(enabled),
      // A line that reaches the last column makes some terminals wrap.
      width_(static_cast<size_t>((columns > 1 ? columns : kDefaultColumns) - 1)),
      sink_(sink),
      totalDocuments_(totalDocuments),
      totalBytes_(totalBytes),
      start_(Clock::now()),
      lastDraw_(start_) {}

void Progress::add(uint64_t bytes, bool failed) {
  documents_++;
  if (failed) failed_++;
  bytes_ += bytes;
  if (!enabled_) return;
  Clock::time_point now = Clock::now();
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

void Progress::draw() {
  double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  double rate = seconds > 0 ? static_cast<double>(bytes_) / seconds : 0;
  // Done fraction by bytes when known, else by documents.
  double fraction = -1;
  if (totalBytes_ > 0) {
    fraction = static_cast<double>(bytes_) / static_cast<double>(totalBytes_);
  } else if (totalDocuments_ > 0) {
    fraction = static_cast<double>(documents_) / static_cast<double>(totalDocuments_);
  }
  std::string line;
  if (fraction >= 0) {
    if (fraction > 1) fraction = 1;
    // With fraction 0.5 the bar has 12 '#' and 12 '.'.
    int filled = static_cast<int>(fraction * kBarWidth);
    line += "[" + std::string(static_cast<size_t>(filled), '#') +
            std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
  }
  line += std::to_string(documents_);
  if (totalDocuments_ >= 0) line += "/" + std::to_string(totalDocuments_);
  line += " docs";
  if (failed_ > 0) line += " (" + std::to_string(failed_) + " failed)";
  line += "  " + formatBytes(static_cast<double>(bytes_)) + "  " + formatBytes(rate) + "/s";
  // Time left assumes a steady rate: 30 s at 0.25 done gives 120 - 30 = 90 s, shown as "ETA 1:30".
  if (fraction > 0 && fraction < 1 && seconds > 1) {
    long left = static_cast<long>(seconds / fraction - seconds);
    char eta[32];
    std::snprintf(eta, sizeof(eta), "  ETA %ld:%02ld", left / 60, left % 60);
    line += eta;
  }
  // The bar is ASCII: one byte a column. The rest of the old line is cleared.
  if (line.size() > width_) line.resize(width_);
  std::fputs(("\r" + line + "\x1b[K").c_str(), sink_);
  std::fflush(sink_);
  drawn_ = true;
}

void Progress::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", sink_);
  drawn_ = false;
}

void Progress::finish() {
  if (!enabled_) return;
  // The last add may have been skipped by the 100 ms limit, so the final counts are drawn again;
  // the newline leaves the bar on screen.
  if (documents_ > 0) draw();
  if (drawn_) std::fputs("\n", sink_);
  drawn_ = false;
}

}  // namespace velmora_cli
