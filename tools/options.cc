/*
 * Turns the command's argument list into an Options record and prints the usage texts.
 * parseOptions reads the arguments once: the first bare word picks the command, and later bare
 * words are inputs. Each option goes through takesValue, which decides whether it needs a value,
 * and then through apply, which checks the value's range and stores it. --struct values and struct
 * files are split into text and weight by parseStructArgument and parseStructFile, both through
 * parseWeight. Checks that tie two options together run only after the whole list is read, so
 * those options may come in any order.
 */
#include "tools/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace velmora_cli {

namespace {

// A whole decimal integer in [low, high]: an optional '-' and digits, nothing
// else (no '+', no spaces, no point).
bool parseInteger(const std::string& text, long long low, long long high, long long* value) {
  // An empty text or a lone '-' fails the size test. The 19-character cap keeps strtoll's input
  // short, and a 19-digit value past LLONG_MAX still fails through errno. Leading zeros pass, so
  // "007" gives 7, while "-5" with low 1 passes the character test and fails the range test.
  size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
  if (text.size() == digits || text.size() > 19 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// The limits stated here are the ones apply enforces: 1..20 sentences, 1..100 percent, capacity
// from 2, and jobs 0 meaning one per processor. Changing either the text or apply means changing
// the other.
const char kSummarizeUsage[] =
    "Usage: velmora summarize [OPTION...] [FILE|DIR|-]...\n"
    "Writes an extractive summary of each Chinese document. With no FILE, or\n"
    "FILE '-', reads standard input; a DIR is searched recursively for *.txt.\n"
    "\n"
    "  -n, --sentences N       summary of N sentences, 1..20 (default 5)\n"
    "  -p, --percent P         summary of P percent of the sentences, 1..100\n"
    "      --struct TEXT[:W]   structured data for every document (title,\n"
    "                          keywords...), weight W (default 1); repeatable\n"
    "      --struct-file FILE  structured data, one TEXT<TAB>WEIGHT a line\n"
    "      --capacity BYTES    summary buffer in GBK bytes (default 32768)\n"
    "      --encoding ENC      input: auto (default), utf-8, gbk, gb18030;\n"
    "                          auto reads valid UTF-8 as UTF-8, else GBK\n"
    "      --output-encoding ENC  utf-8 (default), gbk, gb18030\n"
    "      --json              one JSON object per document\n"
    "      --jsonl             input lines {\"id\",\"text\",\"struct\":[[TEXT,W]..]},\n"
    "                          one JSON result line per input line\n"
    "  -j, --jobs N            N worker processes, output in input order\n"
    "                          (0: one per processor; default 1)\n"
    "      --no-progress       no progress bar, even on a terminal\n"
    "\n"
    "Exit status: 0 all documents summarized, 1 some document failed,\n"
    "2 invalid command line, 3 the library or its dictionary did not load.\n";

const char kSegmentUsage[] =
    "Usage: velmora segment [OPTION...] [FILE|-]...\n"
    "Writes the segmenter's words of each input line, separated by spaces.\n"
    "\n"
    "      --encoding ENC         input: auto (default), utf-8, gbk, gb18030\n"
    "      --output-encoding ENC  utf-8 (default), gbk, gb18030\n";

const char kMainUsage[] =
    "Usage: velmora COMMAND [OPTION...] [FILE...]\n"
    "Extractive summaries of Chinese documents.\n"
    "\n"
    "Commands:\n"
    "  summarize   summarize documents (velmora summarize --help)\n"
    "  segment     cut text into words (velmora segment --help)\n"
    "\n"
    "  -h, --help      this help\n"
    "      --version   version\n"
    "\n"
    "The dictionary is read from the folder 'system' beside the executable.\n";

// Options that take a value.
bool takesValue(const std::string& name) {
  // Each name here makes parseOptions take a value and hand it to apply. The value is either
  // attached ("--name=V", "-nV") or taken from the next argument. A name listed here but not
  // handled in apply is accepted and does nothing.
  return name == "-n" || name == "--sentences" || name == "-p" || name == "--percent" ||
         name == "--struct" || name == "--struct-file" || name == "--capacity" ||
         name == "--encoding" || name == "--output-encoding" || name == "-j" || name == "--jobs";
}

bool apply(const std::string& name, const std::string& value, Options* o, std::string* error) {
  long long v = 0;
  // Every option apply handles, except the two encodings, belongs to summarize only. The command
  // check comes after the value check, so "segment -n 99" reports the bad count first.
  bool summarizeOnly = true;
  // -n and -p share size, and the last one given wins along with its mode: "-p 30 -n 3" gives 3
  // sentences.
  if (name == "-n" || name == "--sentences") {
    if (!parseInteger(value, 1, 20, &v)) {
      *error = "invalid sentence count '" + value + "': give 1 to 20 (a summary holds at most " +
               "20 sentences)";
      return false;
    }
    o->size = static_cast<int32_t>(v);
    o->asPercent = false;
  } else if (name == "-p" || name == "--percent") {
    if (!parseInteger(value, 1, 100, &v)) {
      *error = "invalid percentage '" + value + "': give 1 to 100";
      return false;
    }
    o->size = static_cast<int32_t>(v);
    o->asPercent = true;
  } else if (name == "--struct") {
    if (value.empty()) {
      *error = "--struct needs a text";
      return false;
    }
    StructText text;
    if (!parseStructArgument(value, &text, error)) return false;
    o->structs.push_back(text);
  } else if (name == "--struct-file") {
    o->structFiles.push_back(value);
  } else if (name == "--capacity") {
    // 1 << 30 is 1073741824, the top of the range named in the message.
    if (!parseInteger(value, 2, 1 << 30, &v)) {
      *error = "invalid capacity '" + value + "': give a byte count from 2 to 1073741824";
      return false;
    }
    o->capacity = static_cast<int32_t>(v);
  } else if (name == "--encoding") {
    summarizeOnly = false;
    if (!parseEncoding(value, &o->inputEncoding)) {
      *error = "unknown encoding '" + value + "': give auto, utf-8, gbk or gb18030";
      return false;
    }
  } else if (name == "--output-encoding") {
    summarizeOnly = false;
    // parseEncoding also accepts auto, which is fine for input, but output needs a concrete
    // encoding, so "--output-encoding auto" is refused here.
    if (!parseEncoding(value, &o->outputEncoding) || o->outputEncoding == Encoding::kAuto) {
      *error = "unknown output encoding '" + value + "': give utf-8, gbk or gb18030";
      return false;
    }
    // Lets parseOptions tell an explicit choice from the default when it checks JSON output.
    o->outputEncodingGiven = true;
  } else if (name == "-j" || name == "--jobs") {
    if (!parseInteger(value, 0, 256, &v)) {
      *error = "invalid job count '" + value + "': give 0 (one per processor) to 256";
      return false;
    }
    o->jobs = static_cast<int>(v);
  }
  if (summarizeOnly && o->command != Command::kSummarize) {
    *error = "option " + name + " applies only to 'summarize'";
    return false;
  }
  return true;
}

}  // namespace

bool parseWeight(const std::string& text, int32_t* weight) {
  long long v = 0;
  // The full int32 range, with parseInteger's strictness: "+3" and "3.0" both fail.
  if (!parseInteger(text, INT32_MIN, INT32_MAX, &v)) return false;
  *weight = static_cast<int32_t>(v);
  return true;
}

bool parseStructArgument(const std::string& argument, StructText* out, std::string* error) {
  *out = StructText{argument, kDefaultStructWeight, "--struct"};
  // The last colon splits, so "a:b:7" gives text "a:b" with weight 7. A colon at position 0 keeps
  // the whole argument as text.
  size_t colon = argument.rfind(':');
  if (colon == std::string::npos || colon == 0) return true;
  std::string weight = argument.substr(colon + 1);
  // Only what looks like a number is meant as a weight: "http://..." is text.
  if (!weight.empty() && std::string("+-.0123456789 \t").find(weight[0]) == std::string::npos)
    return true;
  // An empty weight ("title:") or one starting with a sign, digit, point or blank is treated as a
  // weight and must parse, so "title:" and "a:+3" are errors. "a:b" stays whole text with the
  // default weight.
  if (!parseWeight(weight, &out->weight)) {
    *error = "--struct '" + argument + "': invalid weight '" + weight +
             "' (want TEXT:INTEGER, a whole number in the 32-bit range)";
    return false;
  }
  // The text is cut only after the weight is valid: "12:30" gives text "12" with weight 30.
  out->text = argument.substr(0, colon);
  return true;
}

bool parseStructFile(const std::string& name, const std::string& body, std::vector<StructText>* out,
                     std::string* error) {
  size_t start = 0;
  int lineNumber = 0;
  // A trailing '\r' is dropped, so CRLF files read the same. A final newline adds no empty line,
  // because start then equals the size and the loop ends.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    start = end + 1;
    // Blank lines are counted too, so each origin names the file's own 1-based line number.
    lineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string origin = name + ":" + std::to_string(lineNumber);
    // The last tab splits, so the text may hold tabs: "a\tb\t2" gives text "a\tb" with weight 2.
    // The weight must be exactly an integer, so "word\t 2" fails on the space.
    size_t tab = line.rfind('\t');
    if (tab == std::string::npos) {
      out->push_back(StructText{line, kDefaultStructWeight, origin});
      continue;
    }
    int32_t weight;
    if (!parseWeight(line.substr(tab + 1), &weight)) {
      *error = origin + ": invalid weight '" + line.substr(tab + 1) +
               "' (want TEXT<TAB>INTEGER, a whole number in the 32-bit range)";
      return false;
    }
    out->push_back(StructText{line.substr(0, tab), weight, origin});
  }
  return true;
}

bool parseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  bool optionsDone = false;
  // args[0] is the program name.
  for (size_t i = 1; i < args.size(); i++) {
    std::string arg = args[i];
    // A lone "-" is not an option, so it becomes an input. After "--", every argument counts as a
    // bare word.
    bool isOption = !optionsDone && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      // The first bare word picks the command. After "help", later words only choose the help
      // topic, and unknown ones are ignored.
      if (o->command == Command::kNone) {
        if (arg == "summarize") {
          o->command = Command::kSummarize;
        } else if (arg == "segment") {
          o->command = Command::kSegment;
        } else if (arg == "help") {
          o->command = Command::kHelp;
        } else {
          *error = "unknown command '" + arg + "': give summarize or segment";
          return false;
        }
      } else if (o->command == Command::kHelp) {
        if (arg == "summarize") o->helpFor = Command::kSummarize;
        if (arg == "segment") o->helpFor = Command::kSegment;
      } else {
        o->inputs.push_back(arg);
      }
      continue;
    }
    // "--" is handled before a command is required, so "velmora -- summarize" still works.
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    // Help and version end parsing at once, and later arguments go unchecked: "summarize --help
    // --bogus" prints the summarize help. helpFor takes the command seen so far.
    if (arg == "-h" || arg == "--help") {
      o->helpFor = o->command;
      o->command = Command::kHelp;
      return true;
    }
    if (arg == "--version") {
      o->command = Command::kVersion;
      return true;
    }
    // Any other option before the command is refused, because apply's summarize-only checks need
    // the command.
    if (o->command == Command::kNone) {
      *error = "option " + arg + " before the command: give summarize or segment first";
      return false;
    }
    std::string name = arg, value;
    bool hasValue = false;
    size_t equals = arg.find('=');
    // "=" splits only long options. A short option with a glued value is known by its first two
    // characters: "-n5" is "-n" with "5", and "-n=5" gives the value "=5", which apply refuses.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    } else if (arg.size() > 2 && arg[1] != '-' && takesValue(arg.substr(0, 2))) {
      name = arg.substr(0, 2);  // -n5
      value = arg.substr(2);
      hasValue = true;
    }
    if (takesValue(name)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        // The next argument is taken whatever it looks like, so "--struct -x" uses "-x" as text
        // and "-n -3" fails in apply.
        value = args[++i];
      }
      if (!apply(name, value, o, error)) return false;
      continue;
    }
    // A flag written with "=", such as "--json=1", is refused.
    if (hasValue) {
      *error = "option " + name + " takes no value";
      return false;
    }
    if (name == "--json" || name == "--jsonl") {
      if (o->command != Command::kSummarize) {
        *error = "option " + name + " applies only to 'summarize'";
        return false;
      }
      (name == "--json" ? o->json : o->jsonl) = true;
    } else if (name == "--no-progress") {
      o->progress = false;
    } else {
      *error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // Only a list with no bare word at all, such as a lone "--", reaches here without a command.
  if (o->command == Command::kNone) {
    *error = "no command: give summarize or segment";
    return false;
  }
  // Only an explicit output encoding other than UTF-8 conflicts: "--json --output-encoding utf-8"
  // passes.
  if ((o->json || o->jsonl) && o->outputEncodingGiven && o->outputEncoding != Encoding::kUtf8) {
    *error = "JSON output is always UTF-8: drop --output-encoding";
    return false;
  }
  if (o->jsonl && o->inputEncoding != Encoding::kAuto && o->inputEncoding != Encoding::kUtf8) {
    *error = "--jsonl input is JSON, always UTF-8: drop --encoding";
    return false;
  }
  return true;
}

void printUsage(Command command, bool toStderr) {
  // kHelp, kVersion and kNone all fall to the main usage. For help, the caller passes helpFor.
  const char* text = command == Command::kSummarize ? kSummarizeUsage
                     : command == Command::kSegment ? kSegmentUsage
                                                    : kMainUsage;
  std::fputs(text, toStderr ? stderr : stdout);
}

}  // namespace velmora_cli
