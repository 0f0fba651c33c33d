// velmora: the command-line host of the summarizer library. The program
// reads its command line and hands it to the command asked for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/job/encodings.h"
#include "cli/options.h"
#include "cli/segment_command.h"
#include "cli/serve_command.h"
#include "cli/summarize_command.h"
#include "cli/system/host.h"
#include "cli/system/note.h"
#include "cli/system/standard_output.h"
#include "cli/worker_mode.h"
#include "cli/workers/process.h"

namespace velmora_cli {

namespace {

int run(int argc, char** argv, OutputState* output) {
  Options options;
  std::string error;
  std::vector<std::string> args = utf8Arguments(argc, argv);
  if (args.size() == 2 && args[1] == kWorkerArgument) return runWorkerMode();
  if (args.size() <= 1) {
    printUsage(Command::kNone, true);
    return kExitUsage;
  }
  if (!parseOptions(args, &options, &error)) {
    note(error);
    std::fputs("Try 'velmora --help'.\n", stderr);
    return kExitUsage;
  }
  for (Encoding e : {options.inputEncoding, options.outputEncoding}) {
    if (!encodingAvailable(e)) {
      note(std::string("this system has no converter for ") + encodingName(e));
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
      return kExitOk;
    case Command::kVersion:
      text = std::string("velmora ") + VELMORA_VERSION + "\n";
      writeOutput(text.data(), text.size(), false, output);
      return kExitOk;
    case Command::kSegment:
      return runSegment(options, output);
    case Command::kSummarize:
    case Command::kKeywords:
      return runSummarize(options, output);
    case Command::kServe:
      return runServeCommand(options);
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
  if (!velmora_cli::finishOutput(&output) && status == velmora_cli::kExitOk)
    status = velmora_cli::kExitFailed;
  return status;
}
