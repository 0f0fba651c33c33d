// Where a batch's tasks come from: files, folders, standard input, JSONL
// lines read as they arrive.
#ifndef VELMORA_CLI_INPUT_TASK_SOURCE_H_
#define VELMORA_CLI_INPUT_TASK_SOURCE_H_

#include <stdint.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/input/line_reader.h"
#include "cli/job/task.h"

namespace velmora_cli {

// Turns the command-line inputs into tasks, lazily: files as they are, each
// directory as its *.txt files (with `jsonl`, its *.jsonl shards;
// recursively, sorted by path), standard input ("-" or no input) as one
// document, or with `jsonl` every non-blank line of every input as one task.
// An input that cannot be opened or read (a subfolder that cannot be listed,
// a line too long for memory), or a directory without input files, becomes a
// kError task, so the batch goes on.
class TaskSource {
 public:
  // Standard input is named `stdinName`; with `jsonl` its first line is
  // line `firstLine`.
  TaskSource(const std::vector<std::string>& inputs, bool jsonl, const std::string& stdinName = "-",
             int64_t firstLine = 1);
  ~TaskSource();

  bool next(Task* task);

  // Totals known in advance (files and directories; JSONL lines are not
  // counted ahead): -1 when unknown.
  int64_t knownDocuments() const { return knownDocuments_; }
  int64_t knownBytes() const { return knownBytes_; }
  // More than one document may follow (several inputs or a directory).
  bool several() const { return several_; }
  // Whether the next call of next() reads standard input.
  bool nextReadsStandardInput() const;

 private:
  // The next non-blank JSONL line, or a kError task for a read error; false
  // at the end of the current input.
  bool nextLine(Task* task);
  void closeLines();

  std::vector<Task> planned_;  // expanded inputs, in order
  size_t next_ = 0;
  bool jsonl_;
  std::FILE* linesFile_ = nullptr;  // open JSONL input
  std::unique_ptr<LineReader> lines_;
  bool linesAreStdin_ = false;
  std::string linesName_;
  int64_t lineNumber_ = 0;
  int64_t stdinFirstLine_;
  int64_t knownDocuments_ = 0;
  int64_t knownBytes_ = 0;
  bool several_ = false;
};

}  // namespace velmora_cli

#endif  // VELMORA_CLI_INPUT_TASK_SOURCE_H_
