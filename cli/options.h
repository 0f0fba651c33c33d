// The command line: one command, its options and its inputs.
#ifndef VELMORA_CLI_OPTIONS_H_
#define VELMORA_CLI_OPTIONS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/job/encodings.h"
#include "cli/job/structured_data.h"

namespace velmora_cli {

enum class Command { kNone, kSummarize, kKeywords, kSegment, kServe, kHelp, kVersion };

struct Options {
  Command command = Command::kNone;
  Command helpFor = Command::kNone;  // with kHelp: the command asked about
  int32_t size = 5;                  // sentences, or a percentage
  int32_t keywords = 10;             // `keywords`: how many, best first
  // `keywords`: TextRank instead of TF-IDF (--textrank), and the POS tags
  // a keyword may have (--allow-pos, jieba's allowPOS; empty: any).
  bool textRank = false;
  std::string allowPos;
  bool allowPosGiven = false;
  bool asPercent = false;
  std::vector<StructText> structs;
  std::vector<std::string> structFiles;
  int32_t capacity = 32768;
  bool readerMode = false;  // --mode reader
  Encoding inputEncoding = Encoding::kAuto;
  Encoding outputEncoding = Encoding::kUtf8;
  bool outputEncodingGiven = false;
  bool json = false;
  bool jsonl = false;
  std::string field = "text";  // the JSONL field holding the text
  bool fieldGiven = false;
  std::string delimiter = " ";  // between the words of `segment`
  // segment: jieba's full mode (--all) or search mode (--search), and each
  // word's part-of-speech tag (--pos) and place in characters (--offsets).
  bool cutAll = false;
  bool cutForSearch = false;
  bool pos = false;
  bool offsets = false;
  bool explain = false;
  bool highlight = false;
  bool color = false;
  bool sentenceLines = false;
  int jobs = 1;  // 0: one per processor
  bool progress = true;
  // The segmenter's: its character HMM, and user dictionaries in order.
  bool hmm = false;
  std::vector<std::string> userDicts;
  // Standard input's name in results and messages, and with --jsonl the
  // number of its first line: a host that pipes in a block of a bigger file
  // gets that file's names and line numbers back.
  std::string stdinName = "-";
  int64_t firstLine = 1;
  // Not empty: every document or JSONL record fails with this reason,
  // unsummarized (a host reports a block its own worker lost this way).
  std::string failReason;
  std::vector<std::string> inputs;  // empty: standard input
  // serve
  std::string host = "127.0.0.1";
  int port = 8080;               // 0: one the system picks
  int64_t bodyLimit = 16 << 20;  // bytes of a request body
  int queueLimit = 256;          // requests waiting for an engine
  int timeout = 30;              // seconds a client may stall
  bool accessLog = false;
  // The options a worker needs to rebuild the settings, each as
  // "--name=value" (or "--name"), in the order given.
  std::vector<std::string> workerArguments;
};

// Parses argv (UTF-8, program name first) against the option table in
// options.cc. On a usage error returns false with a message in *error.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The help of `command` (kNone: the program's), made from the option table.
std::string usageText(Command command);
void printUsage(Command command, bool toStderr);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_OPTIONS_H_
