/*
 * Parses the command line against one table of option rows, kOptions, which also builds the help
 * text and the arguments passed to workers. parseOptions walks the arguments and takes the first
 * non-option word as the command. For each option it finds the row, checks that the row belongs to
 * the current command, and collects its value. It then hands both to apply, which validates the
 * value, stores it in Options, and records it for workers when the row asks. Rules that join
 * several options are checked only after the whole walk. usageText lists each command's rows
 * beneath its own heading.
 */
#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velmora_cli {

namespace {

// Which commands an option belongs to.
const unsigned kForSummarize = 1u << 0;
const unsigned kForSegment = 1u << 1;
// commandBit also returns this bit for kNone, kHelp and kVersion, so only rows carrying it
// (--help, --version) are accepted before a command word or after "help".
const unsigned kForProgram = 1u << 2;  // before or without a command
const unsigned kForServe = 1u << 3;
const unsigned kForKeywords = 1u << 4;
// The options of the document path summarize and keywords share.
const unsigned kForDocuments = kForSummarize | kForKeywords;

// apply switches on these ids, so a new option needs both a row in kOptions and a case there.
enum class OptionId {
  kKeywordCount,
  kTextRank,
  kAllowPos,
  kSentences,
  kPercent,
  kStruct,
  kStructFile,
  kCapacity,
  kMode,
  kEncoding,
  kOutputEncoding,
  kJson,
  kJsonl,
  kField,
  kDelimiter,
  kAll,
  kSearch,
  kPos,
  kOffsets,
  kExplain,
  kHighlight,
  kColor,
  kSentenceLines,
  kJobs,
  kNoProgress,
  kUserDict,
  kHmm,
  kNoHmm,
  kHost,
  kPort,
  kBodyLimit,
  kQueue,
  kTimeout,
  kAccessLog,
  kStdinName,
  kFirstLine,
  kFail,
  kHelp,
  kVersion
};

// A kNone row refuses an attached value ("--json=x"). Every other kind takes an attached value or
// the next argument.
enum class ValueKind {
  kNone,      // a switch
  kInteger,   // a whole number in [low, high]
  kText,      // any text
  kEncoding,  // an encoding name
};

// One option. Parsing, checking, the help and the worker's arguments all
// read this row, so an option is described once.
struct OptionRow {
  OptionId id;
  // Only two-character short names work, because parseOptions splits "-n5" by taking the first two
  // characters as the name.
  const char* shortName;  // "-n", or null
  const char* longName;
  ValueKind kind;
  const char* valueName;  // in the help: "N"
  // These are inclusive bounds handed to parseWholeNumber, and they are read only for kInteger
  // rows.
  long long low, high;    // kInteger's range
  // A mask of kFor* bits. parseOptions refuses the option when the current command's bit is not in
  // it.
  unsigned commands;
  // When true, apply appends the long name (with "=value" for valued rows) to workerArguments,
  // whatever spelling the user typed.
  bool forWorkers;   // a worker started afresh needs it
  // appendOptionHelp prints each '\n'-separated piece on its own line at column 26.
  const char* help;  // '\n' starts another help line
  // kInteger: the refusal, with %s for the value given.
  const char* refusal;
};

// Rows are listed in help order. findOption returns the first row whose name matches, so every
// short and long name must be unique across the table.
const OptionRow kOptions[] = {
    {OptionId::kKeywordCount, "-k", "--keywords", ValueKind::kInteger, "N", 1, 100, kForKeywords,
     true, "the N best keywords, 1..100 (default 10)", "invalid keyword count '%s': give 1 to 100"},
    {OptionId::kTextRank, nullptr, "--textrank", ValueKind::kNone, nullptr, 0, 0, kForKeywords,
     true,
     "rank single words by TextRank (jieba's\ntextrank) instead of TF-IDF; nouns and verbs\n"
     "(ns,n,vn,v) unless --allow-pos says otherwise",
     nullptr},
    {OptionId::kAllowPos, nullptr, "--allow-pos", ValueKind::kText, "TAGS", 0, 0, kForKeywords,
     true, "only words of these POS tags, comma-separated\n(jieba's allowPOS: n,vn,v); '' for any",
     nullptr},
    {OptionId::kSentences, "-n", "--sentences", ValueKind::kInteger, "N", 1, 20, kForSummarize,
     true, "summary of N sentences, 1..20 (default 5)",
     "invalid sentence count '%s': give 1 to 20 (a summary holds at most 20 sentences)"},
    {OptionId::kPercent, "-p", "--percent", ValueKind::kInteger, "P", 1, 100, kForSummarize, true,
     "summary of P percent of the sentences, 1..100", "invalid percentage '%s': give 1 to 100"},
    {OptionId::kStruct, nullptr, "--struct", ValueKind::kText, "TEXT[:W]", 0, 0, kForDocuments,
     true,
     "structured data for every document (title,\nkeywords...), weight W (default 1); repeatable",
     nullptr},
    {OptionId::kStructFile, nullptr, "--struct-file", ValueKind::kText, "FILE", 0, 0, kForDocuments,
     true, "structured data, one TEXT<TAB>WEIGHT a line", nullptr},
    {OptionId::kCapacity, nullptr, "--capacity", ValueKind::kInteger, "BYTES", 2, 1 << 30,
     kForSummarize, true, "summary buffer in GBK bytes (default 32768)",
     "invalid capacity '%s': give a byte count from 2 to 1073741824"},
    {OptionId::kMode, nullptr, "--mode", ValueKind::kText, "MODE", 0, 0, kForSummarize, true,
     "exact (default): the library's own sentences;\nreader: sentences at every end mark and line\n"
     "break, never empty for a text with one",
     nullptr},
    {OptionId::kEncoding, nullptr, "--encoding", ValueKind::kEncoding, "ENC", 0, 0,
     kForDocuments | kForSegment, true,
     "input: auto (default), utf-8, gbk, gb18030, big5;\nauto compares the readings and stops "
     "when\nit cannot tell",
     nullptr},
    {OptionId::kOutputEncoding, nullptr, "--output-encoding", ValueKind::kEncoding, "ENC", 0, 0,
     kForDocuments | kForSegment, true, "utf-8 (default), gbk, gb18030, big5", nullptr},
    {OptionId::kJson, nullptr, "--json", ValueKind::kNone, nullptr, 0, 0, kForDocuments, true,
     "one JSON object per document", nullptr},
    {OptionId::kJsonl, nullptr, "--jsonl", ValueKind::kNone, nullptr, 0, 0, kForDocuments, true,
     "input lines {\"id\",\"text\",\"struct\":[[TEXT,W]..]},\none JSON result line per input line",
     nullptr},
    {OptionId::kField, nullptr, "--field", ValueKind::kText, "NAME", 0, 0, kForDocuments, true,
     "with --jsonl: the field holding the text\n(default text)", nullptr},
    {OptionId::kDelimiter, "-d", "--delimiter", ValueKind::kText, "STR", 0, 0, kForSegment, false,
     "put STR between words (default one space)", nullptr},
    {OptionId::kAll, "-a", "--all", ValueKind::kNone, nullptr, 0, 0, kForSegment, false,
     "full mode: every dictionary word of the text,\noverlapping (jieba's cut_all)", nullptr},
    {OptionId::kSearch, nullptr, "--search", ValueKind::kNone, nullptr, 0, 0, kForSegment, false,
     "search mode: each long word after the dictionary\nwords of 2 and 3 characters inside it\n"
     "(jieba's cut_for_search)",
     nullptr},
    {OptionId::kPos, nullptr, "--pos", ValueKind::kNone, nullptr, 0, 0, kForSegment, false,
     "each word as WORD/TAG, its part-of-speech tag\n(jieba.posseg's tags)", nullptr},
    {OptionId::kOffsets, nullptr, "--offsets", ValueKind::kNone, nullptr, 0, 0, kForSegment, false,
     "each word followed by [START:END], where it\nstands in its line, in characters", nullptr},
    {OptionId::kExplain, nullptr, "--explain", ValueKind::kNone, nullptr, 0, 0, kForSummarize, true,
     "with --json/--jsonl: the path taken, every scored\nsentence and the top words", nullptr},
    {OptionId::kHighlight, nullptr, "--highlight", ValueKind::kNone, nullptr, 0, 0, kForSummarize,
     true, "the whole document, the summary marked (colour\non a terminal, [[brackets]] otherwise)",
     nullptr},
    {OptionId::kColor, nullptr, "--color", ValueKind::kNone, nullptr, 0, 0, kForSummarize, true,
     "--highlight in terminal colours, wherever the\noutput goes", nullptr},
    {OptionId::kSentenceLines, nullptr, "--sentence-lines", ValueKind::kNone, nullptr, 0, 0,
     kForSummarize, true, "one summary sentence a line", nullptr},
    {OptionId::kJobs, "-j", "--jobs", ValueKind::kInteger, "N", 0, 256, kForDocuments | kForServe,
     false,
     "N worker processes, output in input order\n(0: one per processor; default 1; serve:\n"
     "N engines, default one per processor)",
     "invalid job count '%s': give 0 (one per processor) to 256"},
    {OptionId::kNoProgress, nullptr, "--no-progress", ValueKind::kNone, nullptr, 0, 0,
     kForDocuments | kForSegment, false, "no progress bar, even on a terminal", nullptr},
    {OptionId::kUserDict, "-u", "--user-dict", ValueKind::kText, "FILE", 0, 0,
     kForDocuments | kForSegment, true,
     "add the words of FILE (jieba's format, UTF-8 or\nGBK); repeatable", nullptr},
    {OptionId::kHmm, nullptr, "--hmm", ValueKind::kNone, nullptr, 0, 0, kForDocuments | kForSegment,
     true, "join unknown words with the character HMM", nullptr},
    {OptionId::kNoHmm, nullptr, "--no-hmm", ValueKind::kNone, nullptr, 0, 0,
     kForDocuments | kForSegment, true, "no character HMM (the default)", nullptr},
    {OptionId::kHost, nullptr, "--host", ValueKind::kText, "ADDRESS", 0, 0, kForServe, false,
     "address to listen on (default 127.0.0.1: this\nmachine only)", nullptr},
    {OptionId::kPort, nullptr, "--port", ValueKind::kInteger, "PORT", 0, 65535, kForServe, false,
     "TCP port (default 8080; 0: any free port)", "invalid port '%s': give 0 to 65535"},
    {OptionId::kBodyLimit, nullptr, "--body-limit", ValueKind::kInteger, "BYTES", 1, 1 << 30,
     kForServe, false, "largest request body (default 16777216)",
     "invalid body limit '%s': give a byte count from 1 to 1073741824"},
    {OptionId::kQueue, nullptr, "--queue", ValueKind::kInteger, "N", 0, 1 << 20, kForServe, false,
     "requests that may wait for an engine; more are\nrefused with 503 (default 256)",
     "invalid queue length '%s': give 0 to 1048576"},
    {OptionId::kTimeout, nullptr, "--timeout", ValueKind::kInteger, "SECONDS", 1, 3600, kForServe,
     false, "read and write timeout per client (default 30)",
     "invalid timeout '%s': give 1 to 3600 seconds"},
    {OptionId::kAccessLog, nullptr, "--access-log", ValueKind::kNone, nullptr, 0, 0, kForServe,
     false, "one line per request on standard error", nullptr},
    {OptionId::kStdinName, nullptr, "--stdin-name", ValueKind::kText, "NAME", 0, 0, kForDocuments,
     false, "name standard input NAME in results and messages", nullptr},
    {OptionId::kFirstLine, nullptr, "--first-line", ValueKind::kInteger, "N", 1, (1LL << 53) - 1,
     kForDocuments, false, "with --jsonl: standard input's first line is\nline N (default 1)",
     "invalid first line '%s': give a line number from 1"},
    {OptionId::kFail, nullptr, "--fail", ValueKind::kText, "REASON", 0, 0, kForDocuments, false,
     "summarize nothing: every document or record\nfails with REASON (for a host that lost them)",
     nullptr},
    {OptionId::kHelp, "-h", "--help", ValueKind::kNone, nullptr, 0, 0,
     kForProgram | kForDocuments | kForSegment | kForServe, false, "this help", nullptr},
    {OptionId::kVersion, "-V", "--version", ValueKind::kNone, nullptr, 0, 0,
     kForProgram | kForDocuments | kForSegment | kForServe, false, "version", nullptr},
};

// A linear search that matches whole names only, so "--json" never matches "--jsonl". An attached
// "=value" or "-n5" suffix must be split off before the lookup.
const OptionRow* findOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.longName || (row.shortName != nullptr && name == row.shortName)) return &row;
  }
  return nullptr;
}

// Maps the command to its row bit. For example, after "help" only rows marked kForProgram pass the
// membership check in parseOptions.
unsigned commandBit(Command command) {
  return command == Command::kSummarize  ? kForSummarize
         : command == Command::kKeywords ? kForKeywords
         : command == Command::kSegment  ? kForSegment
         : command == Command::kServe    ? kForServe
                                         : kForProgram;
}

// Checks `value` against the row and stores it in *o.
bool apply(const OptionRow& row, const std::string& value, Options* o, std::string* error) {
  // v stays 0 for rows that are not kInteger, and their cases below never read it.
  long long v = 0;
  // Integer rows are range-checked before anything is stored. "-n 30" fails [1, 20] and yields
  // "invalid sentence count '30': give 1 to 20 ...".
  if (row.kind == ValueKind::kInteger && !parseWholeNumber(value, row.low, row.high, &v)) {
    char message[256];
    // refusal holds exactly one %s, filled with the raw value as typed.
    std::snprintf(message, sizeof(message), row.refusal, value.c_str());
    *error = message;
    return false;
  }
  switch (row.id) {
    case OptionId::kKeywordCount:
      o->keywords = static_cast<int32_t>(v);
      break;
    case OptionId::kTextRank:
      o->textRank = true;
      // jieba's textrank ranks nouns and verbs unless told otherwise.
      if (!o->allowPosGiven) o->allowPos = "ns,n,vn,v";
      break;
    case OptionId::kAllowPos:
      o->allowPos = value;
      // allowPosGiven lets --allow-pos win in either order: "--allow-pos n --textrank" keeps "n"
      // through the check above, and "--textrank --allow-pos n" overwrites the default here.
      o->allowPosGiven = true;
      break;
    case OptionId::kSentences:
    case OptionId::kPercent:
      o->size = static_cast<int32_t>(v);
      // -n and -p share one size, and the last one given wins: "-n 3 -p 40" means 40 percent.
      o->asPercent = row.id == OptionId::kPercent;
      break;
    case OptionId::kStruct: {
      // Refused here because parseStructArgument accepts an empty argument as an empty text.
      if (value.empty()) {
        *error = "--struct needs a text";
        return false;
      }
      StructText text;
      // parseStructArgument writes its own message naming the argument and the bad weight.
      if (!parseStructArgument(value, &text, error)) return false;
      o->structs.push_back(text);
      break;
    }
    case OptionId::kStructFile:
      o->structFiles.push_back(value);
      break;
    case OptionId::kCapacity:
      o->capacity = static_cast<int32_t>(v);
      break;
    case OptionId::kMode:
      if (value != "exact" && value != "reader") {
        *error = "invalid mode '" + value + "': give exact or reader";
        return false;
      }
      // Only the two names checked above reach here, so one boolean records the choice.
      o->readerMode = value == "reader";
      break;
    case OptionId::kEncoding:
      if (!parseEncoding(value, &o->inputEncoding)) {
        *error = "unknown encoding '" + value + "': give auto, utf-8, gbk, gb18030 or big5";
        return false;
      }
      break;
    case OptionId::kOutputEncoding:
      // auto is a valid input encoding but is refused as an output encoding.
      if (!parseEncoding(value, &o->outputEncoding) || o->outputEncoding == Encoding::kAuto) {
        *error = "unknown output encoding '" + value + "': give utf-8, gbk, gb18030 or big5";
        return false;
      }
      // Recorded so the JSON check after the walk can tell an explicit --output-encoding from the
      // UTF-8 default.
      o->outputEncodingGiven = true;
      break;
    case OptionId::kJson:
      o->json = true;
      break;
    case OptionId::kJsonl:
      o->jsonl = true;
      break;
    case OptionId::kField:
      if (value.empty()) {
        *error = "--field needs a field name";
        return false;
      }
      o->field = value;
      // fieldGiven is checked after the walk, so --field without --jsonl is refused whatever the
      // order.
      o->fieldGiven = true;
      break;
    case OptionId::kDelimiter:
      o->delimiter = value;
      break;
    case OptionId::kAll:
      o->cutAll = true;
      break;
    case OptionId::kSearch:
      o->cutForSearch = true;
      break;
    case OptionId::kPos:
      o->pos = true;
      break;
    case OptionId::kOffsets:
      o->offsets = true;
      break;
    case OptionId::kExplain:
      o->explain = true;
      break;
    case OptionId::kHighlight:
      o->highlight = true;
      break;
    case OptionId::kColor:
      o->color = true;
      break;
    case OptionId::kSentenceLines:
      o->sentenceLines = true;
      break;
    case OptionId::kJobs:
      // 0 is accepted here; the bounds 0..256 come from the row.
      o->jobs = static_cast<int>(v);
      break;
    case OptionId::kNoProgress:
      o->progress = false;
      break;
    case OptionId::kUserDict:
      if (value.empty()) {
        *error = "--user-dict needs a file";
        return false;
      }
      o->userDicts.push_back(value);
      break;
    case OptionId::kHmm:
    case OptionId::kNoHmm:
      // --hmm and --no-hmm set one flag, and the last one given wins.
      o->hmm = row.id == OptionId::kHmm;
      break;
    case OptionId::kHost:
      o->host = value;
      break;
    case OptionId::kPort:
      o->port = static_cast<int>(v);
      break;
    case OptionId::kBodyLimit:
      o->bodyLimit = v;
      break;
    case OptionId::kQueue:
      o->queueLimit = static_cast<int>(v);
      break;
    case OptionId::kTimeout:
      o->timeout = static_cast<int>(v);
      break;
    case OptionId::kAccessLog:
      o->accessLog = true;
      break;
    case OptionId::kStdinName:
      o->stdinName = value;
      break;
    case OptionId::kFirstLine:
      o->firstLine = v;
      break;
    case OptionId::kFail:
      if (value.empty()) {
        *error = "--fail needs a reason";
        return false;
      }
      o->failReason = value;
      break;
    case OptionId::kHelp:
      // Keeps the command seen so far, so "velmora summarize --help" shows summarize's help;
      // before any command it stays kNone and the general help is shown.
      o->helpFor = o->command;
      o->command = Command::kHelp;
      break;
    case OptionId::kVersion:
      o->command = Command::kVersion;
      break;
  }
  // A value typed as "-n5" or "-n 5" reaches workers as "--sentences=5". Rows marked false, such
  // as --jobs or --fail, are never passed on.
  if (row.forWorkers) {
    o->workerArguments.push_back(row.kind == ValueKind::kNone
                                     ? std::string(row.longName)
                                     : std::string(row.longName) + "=" + value);
  }
  return true;
}

// "  -n, --sentences N" and the help lines after it, from kHelpColumn on.
void appendOptionHelp(const OptionRow& row, std::string* out) {
  // Example: "  -n, --sentences N" is 19 characters, so 7 spaces pad it to 26. "
  // --output-encoding ENC" is 27 characters, so two spaces follow it and its help starts at column
  // 29.
  const size_t kHelpColumn = 26;
  std::string left = row.shortName != nullptr ? std::string("  ") + row.shortName + ", " : "      ";
  left += row.longName;
  if (row.valueName != nullptr) left += std::string(" ") + row.valueName;
  // At least two spaces always separate the names from the help.
  left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : "  ";
  std::string help = row.help;
  // start <= help.size() makes sure the last piece prints even without a trailing '\n'. After it,
  // start becomes size + 1 and the loop ends.
  for (size_t start = 0; start <= help.size();) {
    // find returns npos on the last piece, and min turns that into the help's end.
    size_t end = std::min(help.find('\n', start), help.size());
    *out += (start == 0 ? left : std::string(kHelpColumn, ' ')) + help.substr(start, end - start) +
            "\n";
    start = end + 1;
  }
}

// "before the command" for an option given there that needs one.
std::string misplaced(const std::string& arg) {
  return "option " + arg + " before the command: give summarize or segment first";
}

}  // namespace

// The walk begins at 1 to skip the program name. The first non-option word is the command; after
// that, words are inputs, or help topics after "help".
bool parseOptions(const std::vector<std::string>& args, Options* o, std::string* error) {
  bool optionsDone = false;
  for (size_t i = 1; i < args.size(); i++) {
    std::string arg = args[i];
    // A lone "-" is not an option, so it becomes an input. After "--", every word is a command,
    // topic or input, even one starting with '-'.
    bool isOption = !optionsDone && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (o->command == Command::kNone) {
        if (arg == "summarize") {
          o->command = Command::kSummarize;
        } else if (arg == "keywords") {
          o->command = Command::kKeywords;
        } else if (arg == "segment") {
          o->command = Command::kSegment;
        } else if (arg == "serve") {
          o->command = Command::kServe;
          // serve defaults to one engine per processor. -j cannot come before the command, so a
          // later -j always overrides this.
          o->jobs = 0;
        } else if (arg == "help") {
          o->command = Command::kHelp;
        } else {
          *error = "unknown command '" + arg + "': give summarize, keywords, segment or serve";
          return false;
        }
      } else if (o->command == Command::kHelp) {
        if (arg == "summarize") o->helpFor = Command::kSummarize;
        if (arg == "keywords") o->helpFor = Command::kKeywords;
        if (arg == "segment") o->helpFor = Command::kSegment;
        if (arg == "serve") o->helpFor = Command::kServe;
      } else {
        o->inputs.push_back(arg);
      }
      continue;
    }
    // The first "--" is consumed. A second one counts as an input, since optionsDone is already
    // set.
    if (arg == "--") {
      optionsDone = true;
      continue;
    }
    // "--name=value", "-n5", or the name alone.
    std::string name = arg, value;
    bool hasValue = false;
    // Only a single-dash word longer than two characters is looked up by its first two characters.
    // If that short option is a switch, the word stays whole, so "-ax" is then refused as unknown.
    const OptionRow* shortRow =
        arg.size() > 2 && arg[1] != '-' ? findOption(arg.substr(0, 2)) : nullptr;
    size_t equals = arg.find('=');
    // A long option splits at its first '='. A short option's attached value may itself start with
    // '=': "-d=" makes the delimiter "=", while "-n=5" fails the number check.
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    } else if (shortRow != nullptr && shortRow->kind != ValueKind::kNone) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
      hasValue = true;
    }
    const OptionRow* row = findOption(name);
    if (row == nullptr) {
      *error = o->command == Command::kNone ? misplaced(arg) : "unknown option '" + arg + "'";
      return false;
    }
    // The message names the first command in the mask, taken in the order summarize, keywords,
    // segment, serve: "--port" under summarize gives "applies only to 'serve'".
    if ((row->commands & commandBit(o->command)) == 0) {
      *error = o->command == Command::kNone
                   ? misplaced(arg)
                   : "option " + name + " applies only to '" +
                         ((row->commands & kForSummarize) != 0  ? "summarize"
                          : (row->commands & kForKeywords) != 0 ? "keywords"
                          : (row->commands & kForSegment) != 0  ? "segment"
                                                                : "serve") +
                         "'";
      return false;
    }
    if (row->kind == ValueKind::kNone) {
      if (hasValue) {
        *error = "option " + name + " takes no value";
        return false;
      }
    } else if (!hasValue) {
      // The next argument is taken as is, even when it starts with '-': "-d -x" makes "-x" the
      // delimiter.
      if (i + 1 >= args.size()) {
        *error = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (!apply(*row, value, o, error)) return false;
    // Help and version end the parse: what follows is not checked.
    if (row->id == OptionId::kHelp || row->id == OptionId::kVersion) return true;
  }
  if (o->command == Command::kNone) {
    *error = "no command: give summarize, keywords, segment or serve";
    return false;
  }
  if (o->command == Command::kServe && !o->inputs.empty()) {
    *error = "serve takes no input files: documents come in requests";
    return false;
  }
  // These checks run after every argument is read, so they hold whatever order the options came
  // in.
  if (o->json && o->jsonl) {
    *error = "--json and --jsonl are two output forms: give one (--jsonl already writes JSON)";
    return false;
  }
  if (o->fieldGiven && !o->jsonl) {
    *error = "--field names a field of --jsonl input: give --jsonl too";
    return false;
  }
  // Only an explicit choice is refused; the default is already UTF-8.
  if ((o->json || o->jsonl) && o->outputEncodingGiven && o->outputEncoding != Encoding::kUtf8) {
    *error = "JSON output is always UTF-8: drop --output-encoding";
    return false;
  }
  if (o->explain && !o->json && !o->jsonl) {
    *error = "--explain adds to JSON results: give --json or --jsonl";
    return false;
  }
  if ((o->highlight || o->sentenceLines || o->color) && (o->json || o->jsonl)) {
    *error = "--highlight, --color and --sentence-lines shape plain output: drop --json/--jsonl";
    return false;
  }
  // --color alone switches highlighting on. Its clash with JSON output was refused just above.
  if (o->color && !o->highlight) o->highlight = true;
  if (o->cutAll && o->cutForSearch) {
    *error = "--all and --search are two modes of the cut: give one";
    return false;
  }
  // auto is allowed for JSONL input, since it names no particular encoding.
  if (o->jsonl && o->inputEncoding != Encoding::kAuto && o->inputEncoding != Encoding::kUtf8) {
    *error = "--jsonl input is JSON, always UTF-8: drop --encoding";
    return false;
  }
  return true;
}

std::string usageText(Command command) {
  // kNone, kHelp and kVersion all give kForProgram, so the general usage lists only --help and
  // --version.
  unsigned bit = commandBit(command);
  std::string out;
  if (command == Command::kSummarize) {
    out =
        "Usage: velmora summarize [OPTION...] [FILE|DIR|-]...\n"
        "Writes an extractive summary of each Chinese document. With no FILE, or\n"
        "FILE '-', reads standard input; a DIR is searched recursively for *.txt.\n"
        "\n";
  } else if (command == Command::kKeywords) {
    out =
        "Usage: velmora keywords [OPTION...] [FILE|DIR|-]...\n"
        "Writes the keywords of each Chinese document, best first: TF-IDF over\n"
        "the summarizer's own cut, titles (--struct) counted. Inputs as summarize.\n"
        "\n";
  } else if (command == Command::kSegment) {
    out =
        "Usage: velmora segment [OPTION...] [FILE|-]...\n"
        "Writes the segmenter's words of each input line, separated by spaces\n"
        "(or -d STR), one output line per input line, as nlpe-cut does.\n"
        "\n";
  } else if (command == Command::kServe) {
    out =
        "Usage: velmora serve [OPTION...]\n"
        "Serves summaries over HTTP: POST /v1/summarize, /v1/keywords and\n"
        "/v1/segment take the JSON objects of --jsonl input; GET / is a page to\n"
        "try them.\n"
        "\n";
  } else {
    out =
        "Usage: velmora COMMAND [OPTION...] [FILE...]\n"
        "Extractive summaries of Chinese documents.\n"
        "\n"
        "Commands:\n"
        "  summarize   summarize documents (velmora summarize --help)\n"
        "  keywords    the keywords of documents (velmora keywords --help)\n"
        "  segment     cut text into words (velmora segment --help)\n"
        "  serve       an HTTP service and page (velmora serve --help)\n"
        "\n";
  }
  for (const OptionRow& row : kOptions) {
    // The rows keep their table order here, so kOptions' order is the help's order.
    if ((row.commands & bit) != 0) appendOptionHelp(row, &out);
  }
  if (command == Command::kSummarize) {
    out +=
        "\n"
        "Exit status: 0 all documents summarized, 1 some document failed,\n"
        "2 invalid command line, 3 the library or its dictionary did not load.\n";
  } else if (command == Command::kKeywords) {
    out +=
        "\n"
        "Exit status: 0 keywords for all documents, 1 some document failed or\n"
        "the keyword table is missing, 2 invalid command line, 3 the library or\n"
        "its dictionary did not load.\n";
  } else if (bit == kForProgram) {
    out +=
        "\n"
        "The dictionary is read from the folder VELMORA_DICT_DIR names, else from\n"
        "the folder 'system' beside the executable.\n";
  }
  return out;
}

// Writes to stderr when toStderr is set, as main does when run with no arguments, and to stdout
// otherwise.
void printUsage(Command command, bool toStderr) {
  std::fputs(usageText(command).c_str(), toStderr ? stderr : stdout);
}

}  // namespace velmora_cli
