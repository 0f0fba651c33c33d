/*
 * Turns the setup a parent sends into a worker's settings and then serves that parent's tasks.
 * workerSetup, on the parent's side, encodes the headers flag with a command word followed by the
 * options marked for workers. readWorkerSetup decodes them, parses them as a command line, loads
 * the settings and sets up the segmenter. runWorkerMode gives serveAsWorker a callback that does
 * this once, opens an engine, and installs a Work function that runs each encoded job with those
 * settings.
 */
#include "cli/worker_mode.h"

#include <vector>

#include "cli/exit_status.h"
#include "cli/job/engine.h"
#include "cli/job/segmenter_setup.h"
#include "cli/job/settings.h"
#include "cli/job/task_bytes.h"
#include "cli/settings_from_options.h"
#include "cli/system/note.h"
#include "cli/workers/process.h"
#include "cli/workers/wire.h"

namespace velmora_cli {

namespace {

bool readWorkerSetup(const std::string& setup, Settings* s) {
  bool headers = false;
  // The leading program name lets the decoded arguments sit where they would on a real command
  // line.
  std::vector<std::string> args(1, "velmora"), arguments;
  Options o;
  // decodeSetup gives no reason, so this word is the only message when decoding fails.
  std::string error = "damaged";
  if (!decodeSetup(setup, &headers, &arguments)) {
    note("worker: bad settings: " + error);
    return false;
  }
  args.insert(args.end(), arguments.begin(), arguments.end());
  if (!parseOptions(args, &o, &error)) {
    note("worker: bad settings: " + error);
    return false;
  }
  if (!loadSettings(o, false, s)) return false;
  // The parent named the skipped lines.
  if (!setUpSegmenter(segmenterSettingsOf(o), false, &error)) {
    note("worker: " + error);
    return false;
  }
  // headers comes from the setup itself, not from the parsed options, and is set last.
  s->headers = headers;
  return true;
}

}  // namespace

std::string workerSetup(bool headers, const Options& o) {
  // Any command other than kKeywords travels as "summarize".
  std::vector<std::string> arguments(1, o.command == Command::kKeywords ? "keywords" : "summarize");
  arguments.insert(arguments.end(), o.workerArguments.begin(), o.workerArguments.end());
  return encodeSetup(headers, arguments);
}

int runWorkerMode() {
  Engine engine;
  bool ok = serveAsWorker([&](const std::string& setup, Work* work) {
    Settings s;
    std::string error;
    if (!readWorkerSetup(setup, &s)) return false;
    engine = openEngine(&error, false);  // the parent gave the warnings
    if (!engine) {
      note(error);
      return false;
    }
    *work = [s, &engine](const std::string& bytes) {
      return runEncodedJob(engine.get(), bytes, s);
    };
    return true;
  });
  return ok ? kExitOk : kExitSetup;
}

}  // namespace velmora_cli
