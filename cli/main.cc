// velmora: the command-line host of the summarizer library.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/system/host.h"
#include "cli/options.h"
#include "cli/system/standard_output.h"
#include "cli/workers/process.h"
#include "cli/system/progress.h"
#include "cli/job/segment.h"
#include "cli/job/segmenter_setup.h"
#include "cli/service/serve.h"
#include "cli/job/summarize.h"
#include "cli/input/tasks.h"
#include "cli/job/encodings.h"
#include "cli/workers/wire.h"

namespace velmora_cli {

namespace {

const int kExitFailed = 1;
const int kExitUsage = 2;
const int kExitSetup = 3;

void reportError(const std::string& message) {
  std::fprintf(stderr, "velmora: %s\n", message.c_str());
}

// Structured data from --struct and --struct-file, as GBK. Each --struct
// argument and each struct file is one input, read in one encoding. Notes
// about replaced characters only when `notes` is set (a worker started
// afresh would repeat them).
bool loadStructs(const Options& o, bool notes, std::vector<GbkStruct>* out) {
  std::vector<std::pair<StructText, Encoding>> texts;
  // Arguments are bytes in the terminal's encoding, except where they
  // arrive as UTF-16 and were turned into UTF-8.
  Encoding arguments = argumentsAreUtf8() ? Encoding::kUtf8 : o.inputEncoding;
  for (const StructText& t : o.structs) texts.push_back({t, arguments});
  for (const std::string& file : o.structFiles) {
    std::string body, error, whole;
    if (!readWholeFile(file, &body, &error)) {
      reportError(file + ": cannot read the struct file: " + error);
      return false;
    }
    // Decided on the whole file, never line by line: a short GBK keyword is
    // often well-formed UTF-8.
    size_t replaced = 0;
    Encoding used;
    if (!toGbk(body, o.inputEncoding, &whole, &replaced, &used, &error)) {
      reportError(file + ": " + error);
      return false;
    }
    std::vector<StructText> lines;
    if (!parseStructFile(file, body, &lines, &error)) {
      reportError(error);
      return false;
    }
    for (const StructText& t : lines) texts.push_back({t, used});
  }
  for (const auto& t : texts) {
    GbkStruct s;
    size_t replaced = 0;
    Encoding used;
    std::string error;
    if (!toGbk(t.first.text, t.second, &s.text, &replaced, &used, &error)) {
      reportError(t.first.origin + ": " + error);
      return false;
    }
    if (notes && replaced > 0)
      reportError(t.first.origin + ": " + std::to_string(replaced) +
                  " characters that GBK cannot hold were replaced by \"〓\"");
    s.weight = t.first.weight;
    out->push_back(s);
  }
  return true;
}

// settingsOf(o) with the struct texts loaded: all but `headers`, which
// depends on the inputs.
bool makeSettings(const Options& o, bool notes, SummarizeSettings* s) {
  *s = settingsOf(o);
  return loadStructs(o, notes, &s->structs);
}

// A worker's work: an encoded task to an encoded result.
std::string workOn(VelmoraEngine* engine, const std::string& bytes, const SummarizeSettings& s) {
  Task task;
  Result r;
  if (!decodeTask(bytes, &task)) {
    r.failed = true;
    r.message = "velmora: a task arrived damaged\n";
  } else {
    r = summarizeTask(engine, task, s);
  }
  return encodeResult(r);
}

// What a worker started afresh needs: the headers choice, then the command
// and the options the option table marks for workers.
std::string workerSetup(bool headers, const Options& o) {
  std::vector<std::string> arguments(1, o.command == Command::kKeywords ? "keywords" : "summarize");
  arguments.insert(arguments.end(), o.workerArguments.begin(), o.workerArguments.end());
  return encodeSetup(headers, arguments);
}

bool readWorkerSetup(const std::string& setup, SummarizeSettings* s) {
  bool headers = false;
  std::vector<std::string> args(1, "velmora"), arguments;
  Options o;
  std::string error = "damaged";
  if (!decodeSetup(setup, &headers, &arguments)) {
    reportError("worker: bad settings: " + error);
    return false;
  }
  args.insert(args.end(), arguments.begin(), arguments.end());
  if (!parseOptions(args, &o, &error)) {
    reportError("worker: bad settings: " + error);
    return false;
  }
  if (!makeSettings(o, false, s)) return false;
  if (!setUpSegmenter(o, false, &error)) {  // the parent named skipped lines
    reportError("worker: " + error);
    return false;
  }
  s->headers = headers;
  return true;
}

// The hidden mode of a program started as a worker (where there is no fork).
int runWorker() {
  Engine engine;
  bool ok = serveAsWorker([&](const std::string& setup, Work* work) {
    SummarizeSettings s;
    std::string error;
    if (!readWorkerSetup(setup, &s)) return false;
    engine = openEngine(&error, false);  // the parent gave the warnings
    if (!engine) {
      reportError(error);
      return false;
    }
    *work = [s, &engine](const std::string& bytes) { return workOn(engine.get(), bytes, s); };
    return true;
  });
  return ok ? 0 : kExitSetup;
}

int runSummarize(const Options& o, OutputState* output) {
  SummarizeSettings s;
  if (!makeSettings(o, true, &s)) return kExitUsage;

  std::string error;
  if (!o.failReason.empty()) {
    // No library needed: each record's error line is all there is to write.
    TaskSource source(o.inputs, o.jsonl, o.stdinName, o.firstLine);
    Task task;
    while (outputOpen(*output) && source.next(&task)) {
      Result r = failedTask(task, o.failReason, s);
      if (task.kind == Task::kError) r = failedTask(task, task.payload, s);
      if (!r.message.empty()) std::fputs(r.message.c_str(), stderr);
      writeOutput(r.output.data(), r.output.size(), true, output);
    }
    return kExitFailed;
  }
  Engine engine;
  if (!setUpSegmenter(o, true, &error) || !(engine = openEngine(&error))) {
    reportError(error);
    return kExitSetup;
  }
  TaskSource source(o.inputs, o.jsonl, o.stdinName, o.firstLine);
  s.headers = !o.json && !o.jsonl && source.several();
  Progress progress(progressWanted(o.progress, stderrIsTerminal(), std::getenv("TERM")),
                    terminalColumns(), source.knownDocuments(), source.knownBytes());

  bool anyFailed = false, firstBlock = true;
  auto emit = [&](const Result& r) {
    // Once the output stopped, results still arriving from workers count
    // for nothing: the run ends as it would have with one job.
    if (!outputOpen(*output)) return;
    progress.add(r.size, r.failed);
    if (r.failed) anyFailed = true;
    if (!r.message.empty()) {
      progress.clear();
      std::fputs(r.message.c_str(), stderr);
    }
    if (r.output.empty()) return;
    std::string block = s.headers && !firstBlock ? "\n" + r.output : r.output;
    firstBlock = false;
    // JSON results stream line by line.
    writeOutput(block.data(), block.size(), s.json || s.jsonl, output);
  };

  int jobs = o.jobs == 0 ? processorCount() : o.jobs;
  if (jobs == 1) {
    Task task;
    while (outputOpen(*output) && source.next(&task)) emit(summarizeTask(engine.get(), task, s));
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
    // The input may be read on a thread of its own (Windows): it learns that
    // the output stopped through this flag alone.
    std::atomic<bool> outputStopped(false);
    TaskInput input;
    input.next = [&](std::string* bytes) {
      Task task;
      if (outputStopped || !source.next(&task)) return false;
      *bytes = encodeTask(task);
      return true;
    };
    input.readsStandardInput = [&]() { return source.nextReadsStandardInput(); };
    // Each worker opens its own engine on its first document. One opened
    // here before the fork would be shared copy-on-write, and every page a
    // worker writes would be copied (with a TLB flush) from under the others.
    // This process opens one again only if it must summarize a document
    // itself.
    engine.reset();
    auto work = [&](const std::string& bytes) {
      if (!engine) engine = openEngine(&error, false);
      if (!engine) {
        Task task;
        decodeTask(bytes, &task);
        return encodeResult(failedTask(task, error, s));
      }
      return workOn(engine.get(), bytes, s);
    };
    auto lost = [&](const std::string& bytes, const std::string& why) {
      Task task;
      decodeTask(bytes, &task);
      return encodeResult(failedTask(task, why, s));
    };
    auto emitBytes = [&](const std::string& bytes) {
      Result r;
      if (!decodeResult(bytes, &r)) {
        r.failed = true;
        r.message = "velmora: a result arrived damaged\n";
      }
      emit(r);
      if (!outputOpen(*output)) outputStopped = true;
    };
    auto note = [&](const std::string& message) {
      progress.clear();
      reportError("--jobs: " + message);
    };
    WorkerPlan plan;
    plan.pool.workers = jobs;
    plan.setup = workerSetup(s.headers, o);
    runInWorkers(plan, input, work, emitBytes, lost, note);
  }
  progress.finish();
  engine.reset();
  return anyFailed || output->failed ? kExitFailed : 0;
}

int run(int argc, char** argv, OutputState* output) {
  Options options;
  std::string error;
  std::vector<std::string> args = utf8Arguments(argc, argv);
  if (args.size() == 2 && args[1] == kWorkerArgument) return runWorker();
  if (args.size() <= 1) {
    printUsage(Command::kNone, true);
    return kExitUsage;
  }
  if (!parseOptions(args, &options, &error)) {
    reportError(error);
    std::fputs("Try 'velmora --help'.\n", stderr);
    return kExitUsage;
  }
  for (Encoding e : {options.inputEncoding, options.outputEncoding}) {
    if (!encodingAvailable(e)) {
      reportError(std::string("this system has no converter for ") + encodingName(e));
      return kExitUsage;
    }
  }
  prepareStdio(options.outputEncoding == Encoding::kUtf8);
  // Colour is decided here, where standard output is the user's; workers
  // get the choice as an option.
  if (options.highlight && !options.color && stdoutTakesColor() &&
      std::getenv("NO_COLOR") == nullptr) {
    options.color = true;
    options.workerArguments.push_back("--color");
  }
  ignoreClosedPipeSignal();
  std::string text;
  switch (options.command) {
    case Command::kHelp:
      text = usageText(options.helpFor);
      writeOutput(text.data(), text.size(), false, output);
      return 0;
    case Command::kVersion:
      text = std::string("velmora ") + VELMORA_VERSION + "\n";
      writeOutput(text.data(), text.size(), false, output);
      return 0;
    case Command::kSegment:
      return runSegment(options, output);
    case Command::kSummarize:
    case Command::kKeywords:
      return runSummarize(options, output);
    case Command::kServe:
      return runServe(options, VELMORA_VERSION);
    case Command::kNone:
      break;
  }
  return kExitUsage;
}

}  // namespace

}  // namespace velmora_cli

int main(int argc, char** argv) {
  // Standard output is checked once at the end, whatever the command: a full
  // disk or a closed stream never ends in success.
  velmora_cli::OutputState output;
  int status = velmora_cli::run(argc, argv, &output);
  return velmora_cli::finishOutput(status, &output);
}
