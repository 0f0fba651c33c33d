#include "cli/input/task_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "cli/system/host.h"

namespace fs = std::filesystem;

namespace velmora_cli {

namespace {

// The files a folder gives: *.txt documents, or *.jsonl shards with --jsonl.
const char* folderPattern(bool jsonl) { return jsonl ? "*.jsonl" : "*.txt"; }

bool isInputFile(const fs::path& path, bool jsonl) {
  std::string ext = path.extension().u8string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == (jsonl ? ".jsonl" : ".txt");
}

Task errorTask(const std::string& name, const std::string& message) {
  Task t;
  t.kind = Task::kError;
  t.name = name;
  t.payload = message;
  return t;
}

// A file to summarize, named as the user gave it; its size (0 when unknown)
// only feeds the progress line.
Task fileTask(const std::string& name, const fs::path& path) {
  Task t;
  t.kind = Task::kFile;
  t.name = name;
  t.payload = name;
  std::error_code ec;
  uintmax_t size = fs::file_size(path, ec);
  t.size = ec ? 0 : static_cast<uint64_t>(size);
  return t;
}

// Why a path that status() could not follow is not there: a loop of
// symbolic links is not a missing file.
std::string whyNotThere(const std::error_code& ec) {
  if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
    return "no such file or directory";
  if (ec == std::errc::too_many_symbolic_link_levels) return "a loop of symbolic links";
  return ec.message();
}

// Adds the input files under `folder` to *found, recursively, each with an
// empty reason, or with why it cannot be read; a subfolder that cannot be
// listed is reported in the same way, never skipped. Links to folders are
// not followed. False with *ec when `folder` itself cannot be listed.
bool listFolder(const fs::path& folder, bool jsonl,
                std::vector<std::pair<std::string, std::string>>* found, std::error_code* ec) {
  fs::directory_iterator it(folder, *ec);
  if (*ec) return false;
  for (; !*ec && it != fs::directory_iterator(); it.increment(*ec)) {
    const fs::path& entry = it->path();
    std::error_code entryEc;
    if (fs::is_directory(fs::symlink_status(entry, entryEc))) {
      std::error_code subEc;
      if (!listFolder(entry, jsonl, found, &subEc))
        found->push_back({entry.u8string(), "cannot list the directory: " + subEc.message()});
      continue;
    }
    if (!isInputFile(entry, jsonl)) continue;
    fs::file_status target = fs::status(entry, entryEc);
    if (!entryEc && fs::is_regular_file(target)) {
      found->push_back({entry.u8string(), std::string()});
    } else if (entryEc || !fs::exists(target)) {
      found->push_back({entry.u8string(), whyNotThere(entryEc)});
    }
  }
  return !*ec;
}

}  // namespace

TaskSource::TaskSource(const std::vector<std::string>& inputs, bool jsonl,
                       const std::string& stdinName, int64_t firstLine)
    : jsonl_(jsonl), stdinFirstLine_(firstLine) {
  std::vector<std::string> names = inputs;
  if (names.empty()) names.push_back("-");
  several_ = names.size() > 1;
  for (const std::string& name : names) {
    if (name == "-") {
      Task t;
      t.kind = Task::kData;  // read when its turn comes
      t.name = stdinName;
      knownDocuments_ = -1;
      knownBytes_ = -1;
      planned_.push_back(t);
      continue;
    }
    std::error_code ec;
    fs::path path = fs::u8path(name);
    fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
      planned_.push_back(errorTask(name, whyNotThere(ec)));
      continue;
    }
    if (fs::is_directory(status)) {
      several_ = true;
      // Each input file, with why it cannot be read when it is a link
      // that leads nowhere (dangling, or a loop) or a folder that cannot be
      // listed: reported in its place.
      std::vector<std::pair<std::string, std::string>> found;
      if (!listFolder(path, jsonl, &found, &ec)) {
        planned_.push_back(errorTask(name, "cannot list the directory: " + ec.message()));
        continue;
      }
      if (found.empty()) {
        planned_.push_back(
            errorTask(name, std::string("directory holds no ") + folderPattern(jsonl) + " files"));
        continue;
      }
      std::sort(found.begin(), found.end());
      for (const auto& entry : found) {
        const std::string& file = entry.first;
        if (!entry.second.empty()) {
          planned_.push_back(errorTask(file, entry.second));
          continue;
        }
        planned_.push_back(fileTask(file, fs::u8path(file)));
      }
      continue;
    }
    planned_.push_back(fileTask(name, path));
  }
  for (const Task& t : planned_) {
    if (knownDocuments_ >= 0 && !jsonl_) knownDocuments_++;
    if (knownBytes_ >= 0) knownBytes_ += static_cast<int64_t>(t.size);
  }
  if (jsonl_) knownDocuments_ = -1;
}

TaskSource::~TaskSource() { closeLines(); }

bool TaskSource::nextLine(Task* task) {
  std::string line;
  size_t size = 0;
  for (;;) {
    bool read;
    try {
      read = lines_->next(&line, &size);
    } catch (const std::bad_alloc&) {
      // One line too long for memory costs that line only.
      std::string().swap(line);
      lines_->skipRest();
      lineNumber_++;
      *task = errorTask(linesName_ + ":" + std::to_string(lineNumber_),
                        "memory ran out reading this line");
      return true;
    }
    if (!read) {
      if (!lines_->failed()) return false;
      // Standard input closed at start reads as a write-only null device.
      std::string why = linesAreStdin_ && errno == EBADF ? "it is closed" : std::strerror(errno);
      *task = errorTask(linesName_,
                        "cannot read after line " + std::to_string(lineNumber_) + ": " + why);
      return true;
    }
    lineNumber_++;
    // A byte-order mark some editors put first is no part of the JSON; one
    // on a later line comes from marked shards joined together.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    task->kind = Task::kJsonLine;
    task->name = linesName_ + ":" + std::to_string(lineNumber_);
    task->payload.swap(line);  // a long line is never copied
    task->size = size;
    return true;
  }
}

void TaskSource::closeLines() {
  if (linesFile_ != nullptr && !linesAreStdin_) std::fclose(linesFile_);
  linesFile_ = nullptr;
  lines_.reset();
}

bool TaskSource::nextReadsStandardInput() const {
  if (lines_ != nullptr) return linesAreStdin_;
  return next_ < planned_.size() && planned_[next_].kind == Task::kData;
}

bool TaskSource::next(Task* task) {
  for (;;) {
    if (lines_ != nullptr) {
      bool got = nextLine(task);
      if (got && task->kind == Task::kJsonLine) return true;
      closeLines();  // at the end, or after a read error (in *task)
      if (got) return true;
    }
    if (next_ >= planned_.size()) return false;
    const Task& planned = planned_[next_++];
    if (planned.kind == Task::kError) {
      *task = planned;
      return true;
    }
    if (jsonl_) {
      linesName_ = planned.name;
      linesAreStdin_ = planned.kind == Task::kData;
      lineNumber_ = linesAreStdin_ ? stdinFirstLine_ - 1 : 0;
      linesFile_ = linesAreStdin_ ? stdin : openForReading(planned.payload);
      if (linesFile_ == nullptr) {
        *task = errorTask(planned.name, std::strerror(errno));
        return true;
      }
      lines_.reset(new LineReader(linesFile_));
      continue;
    }
    *task = planned;
    if (task->kind == Task::kData) {
      std::string error;
      bool read;
      try {
        read = readStandardInput(&task->payload, &error);
      } catch (const std::bad_alloc&) {
        std::string().swap(task->payload);
        read = false;
        error = "memory ran out";
      }
      if (!read) *task = errorTask(task->name, "cannot read standard input: " + error);
      task->size = task->payload.size();
    }
    return true;
  }
}

}  // namespace velmora_cli
