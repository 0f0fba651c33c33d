// velmora: the command-line host of the summarizer library.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cli/host.h"
#include "platform/cli/process.h"
#include "tools/options.h"
#include "tools/progress.h"
#include "tools/segment.h"
#include "tools/summarize.h"
#include "tools/tasks.h"
#include "tools/text.h"

namespace velmora_cli {

namespace {

const int kExitFailed = 1;
const int kExitUsage = 2;
const int kExitSetup = 3;

void Error(const std::string& message) { std::fprintf(stderr, "velmora: %s\n", message.c_str()); }

// Structured data from --struct and --struct-file, as GBK. Each --struct
// argument and each struct file is one input, read in one encoding. Notes
// about replaced characters only when `notes` is set (a worker started
// afresh would repeat them).
bool LoadStructs(const Options& o, bool notes, std::vector<GbkStruct>* out) {
  std::vector<std::pair<StructText, Encoding>> texts;
  // Arguments are bytes in the terminal's encoding, except where they
  // arrive as UTF-16 and were turned into UTF-8.
  Encoding arguments = ArgumentsAreUtf8() ? Encoding::kUtf8 : o.input_encoding;
  for (const StructText& t : o.structs) texts.push_back({t, arguments});
  for (const std::string& file : o.struct_files) {
    std::string body, error, whole;
    if (!ReadWholeFile(file, &body, &error)) {
      Error(file + ": cannot read the struct file: " + error);
      return false;
    }
    // Decided on the whole file, never line by line: a short GBK keyword is
    // often well-formed UTF-8.
    size_t replaced = 0;
    Encoding used;
    if (!ToGbk(body, o.input_encoding, &whole, &replaced, &used, &error)) {
      Error(file + ": " + error);
      return false;
    }
    std::vector<StructText> lines;
    if (!ParseStructFile(file, body, &lines, &error)) {
      Error(error);
      return false;
    }
    for (const StructText& t : lines) texts.push_back({t, used});
  }
  for (const auto& t : texts) {
    GbkStruct s;
    size_t replaced = 0;
    Encoding used;
    std::string error;
    if (!ToGbk(t.first.text, t.second, &s.text, &replaced, &used, &error)) {
      Error(t.first.origin + ": " + error);
      return false;
    }
    if (notes && replaced > 0)
      Error(t.first.origin + ": " + std::to_string(replaced) +
            " characters that GBK cannot hold were replaced by \"〓\"");
    s.weight = t.first.weight;
    out->push_back(s);
  }
  return true;
}

// Everything but `headers`, which depends on the inputs.
bool MakeSettings(const Options& o, bool notes, SummarizeSettings* s) {
  s->size = o.size;
  s->as_percent = o.as_percent;
  s->capacity = o.capacity;
  s->input_encoding = o.input_encoding;
  s->output_encoding = o.output_encoding;
  s->json = o.json;
  s->jsonl = o.jsonl;
  return LoadStructs(o, notes, &s->structs);
}

// A worker's work: an encoded task to an encoded result.
std::string WorkOn(const std::string& bytes, const SummarizeSettings& s) {
  Task task;
  Result r;
  if (!DecodeTask(bytes, &task)) {
    r.failed = true;
    r.message = "velmora: a task arrived damaged\n";
  } else {
    r = SummarizeTask(task, s);
  }
  return EncodeResult(r);
}

// What a worker started afresh needs: the headers choice, then the
// command's arguments, each after a NUL.
std::string WorkerSetup(bool headers, const std::vector<std::string>& args) {
  std::string setup = headers ? "1" : "0";
  for (size_t i = 1; i < args.size(); i++) setup += '\0' + args[i];
  return setup;
}

bool ReadWorkerSetup(const std::string& setup, SummarizeSettings* s) {
  std::vector<std::string> args(1, "velmora");
  for (size_t at = 1; at < setup.size();) {  // setup[at] is a NUL
    size_t end = std::min(setup.find('\0', at + 1), setup.size());
    args.push_back(setup.substr(at + 1, end - at - 1));
    at = end;
  }
  Options o;
  std::string error;
  if (setup.empty() || !ParseOptions(args, &o, &error)) {
    Error("worker: bad settings: " + error);
    return false;
  }
  if (!MakeSettings(o, false, s)) return false;
  s->headers = setup[0] == '1';
  return true;
}

// The hidden mode of a program started as a worker (where there is no fork).
int RunWorker() {
  bool started = false;
  bool ok = ServeAsWorker([&](const std::string& setup, Work* work) {
    SummarizeSettings s;
    std::string error;
    if (!ReadWorkerSetup(setup, &s)) return false;
    if (!StartLibrary(&error)) {
      Error(error);
      return false;
    }
    started = true;
    *work = [s](const std::string& bytes) { return WorkOn(bytes, s); };
    return true;
  });
  if (started) StopLibrary();
  return ok ? 0 : kExitSetup;
}

int RunSummarize(const Options& o, const std::vector<std::string>& args) {
  SummarizeSettings s;
  if (!MakeSettings(o, true, &s)) return kExitUsage;

  std::string error;
  if (!StartLibrary(&error)) {
    Error(error);
    return kExitSetup;
  }
  TaskSource source(o.inputs, o.jsonl);
  s.headers = !o.json && !o.jsonl && source.Several();
  Progress progress(o.progress && StderrIsTerminal(), source.KnownDocuments(), source.KnownBytes());

  bool any_failed = false, first_block = true, output_broken = false;
  auto emit = [&](const Result& r) {
    progress.Add(r.size, r.failed);
    if (r.failed) any_failed = true;
    if (!r.message.empty()) {
      progress.Clear();
      std::fputs(r.message.c_str(), stderr);
    }
    if (r.output.empty()) return;
    if (s.headers && !first_block) std::fputc('\n', stdout);
    first_block = false;
    std::fwrite(r.output.data(), 1, r.output.size(), stdout);
    if (s.json || s.jsonl) std::fflush(stdout);  // results stream line by line
    if (std::ferror(stdout)) output_broken = true;
  };

  int jobs = o.jobs == 0 ? ProcessorCount() : o.jobs;
  if (jobs > 1 && !WorkersSupported()) {
    Error("--jobs: worker processes are not available here; summarizing in this one process");
    jobs = 1;
  }
  if (jobs == 1) {
    Task task;
    while (!output_broken && source.Next(&task)) emit(SummarizeTask(task, s));
  } else {
    std::fflush(stdout);
    std::fflush(stderr);
    auto next = [&](std::string* bytes) {
      Task task;
      if (output_broken || !source.Next(&task)) return false;
      *bytes = EncodeTask(task);
      return true;
    };
    auto work = [&](const std::string& bytes) { return WorkOn(bytes, s); };
    auto lost = [&](const std::string& bytes, const std::string& why) {
      Task task;
      DecodeTask(bytes, &task);
      return EncodeResult(FailedTask(task, why, s));
    };
    auto emit_bytes = [&](const std::string& bytes) {
      Result r;
      if (!DecodeResult(bytes, &r)) {
        r.failed = true;
        r.message = "velmora: a result arrived damaged\n";
      }
      emit(r);
    };
    auto note = [&](const std::string& message) {
      progress.Clear();
      Error("--jobs: " + message);
    };
    WorkerPlan plan;
    plan.jobs = jobs;
    plan.setup = WorkerSetup(s.headers, args);
    RunInWorkers(plan, next, work, emit_bytes, lost, note);
  }
  progress.Finish();
  StopLibrary();
  return any_failed || output_broken ? kExitFailed : 0;
}

// Standard output is checked once at the end, whatever the command: a full
// disk or a closed stream never ends in success.
int CheckOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  Error(std::string("cannot write the output") + (errno != 0 ? ": " : "") +
        (errno != 0 ? std::strerror(errno) : ""));
  return status == 0 ? kExitFailed : status;
}

int Run(int argc, char** argv) {
  Options options;
  std::string error;
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  if (args.size() == 2 && args[1] == kWorkerArgument) return RunWorker();
  if (args.size() <= 1) {
    PrintUsage(Command::kNone, true);
    return kExitUsage;
  }
  if (!ParseOptions(args, &options, &error)) {
    Error(error);
    std::fputs("Try 'velmora --help'.\n", stderr);
    return kExitUsage;
  }
  for (Encoding e : {options.input_encoding, options.output_encoding}) {
    if (!EncodingAvailable(e)) {
      Error(std::string("this system has no converter for ") + EncodingName(e));
      return kExitUsage;
    }
  }
  PrepareStdio(options.output_encoding == Encoding::kUtf8);
  switch (options.command) {
    case Command::kHelp:
      PrintUsage(options.help_for, false);
      return 0;
    case Command::kVersion:
      std::printf("velmora %s\n", VELMORA_VERSION);
      return 0;
    case Command::kSegment:
      return RunSegment(options);
    case Command::kSummarize:
      return RunSummarize(options, args);
    case Command::kNone:
      break;
  }
  return kExitUsage;
}

}  // namespace

}  // namespace velmora_cli

int main(int argc, char** argv) { return velmora_cli::CheckOutput(velmora_cli::Run(argc, argv)); }
