// Structured data: the texts a summary favours, each with a weight, as the
// command line, a struct file or a JSONL "struct" item gives them.
#ifndef VELMORA_CLI_JOB_STRUCTURED_DATA_H_
#define VELMORA_CLI_JOB_STRUCTURED_DATA_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace velmora_cli {

const int32_t kDefaultStructWeight = 1;

// A structured-data text as given (encoding not yet known) with its weight.
struct StructText {
  std::string text;
  int32_t weight;
  std::string origin;  // where it came from, for messages
};

// A structured-data text ready for the library.
struct GbkStruct {
  std::string text;  // GBK
  int32_t weight;
};

// A whole decimal integer in [low, high]: an optional '-' and digits, nothing
// else (no '+', no spaces, no point). Every number the command reads
// follows this rule.
bool parseWholeNumber(const std::string& text, long long low, long long high, long long* value);

// A structured-data weight, wherever it is given (--struct, a struct file, a
// JSONL "struct" item): an optional '-' and decimal digits in the 32-bit
// range; "+3", "3.0", " 3" and "99999999999" are refused.
bool parseWeight(const std::string& text, int32_t* weight);

// Splits "TEXT[:WEIGHT]" at the last ':'. What follows it is a weight when it
// is empty or starts like a number (a digit, sign, point or space), and must
// then pass parseWeight; otherwise (or with no ':') the whole argument is the
// text, with the default weight. False with *error on a bad weight.
bool parseStructArgument(const std::string& argument, StructText* out, std::string* error);

// Reads a struct file body: one "TEXT<TAB>WEIGHT" a line, lines ending in
// LF, CR LF or CR alone (a line without a tab has the default weight; blank
// lines are skipped). False with *error naming the line on a bad weight.
bool parseStructFile(const std::string& name, const std::string& body, std::vector<StructText>* out,
                     std::string* error);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_STRUCTURED_DATA_H_
