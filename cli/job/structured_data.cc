/*
 * Parses the numbers and structured-data texts the command reads. parseWholeNumber is the strict
 * base rule, and parseWeight narrows it to the 32-bit range. The --struct argument parser and the
 * struct-file parser both read weights through parseWeight, so a weight is accepted or refused the
 * same way wherever it appears.
 */
#include "cli/job/structured_data.h"

#include <cerrno>
#include <cstdlib>

namespace velmora_cli {

bool parseWholeNumber(const std::string& text, long long low, long long high, long long* value) {
  // digits is where the digits must start: 1 after a leading '-', else 0, so text.size() == digits
  // refuses both "" and a lone "-".
  size_t digits = text.compare(0, 1, "-") == 0 ? 1 : 0;
  // More than 19 characters is refused before strtoll runs. A 19-digit value can still pass the
  // long long range, and errno (ERANGE) catches that below.
  if (text.size() == digits || text.size() > 19 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos)
    return false;
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

bool parseWeight(const std::string& text, int32_t* weight) {
  long long v = 0;
  if (!parseWholeNumber(text, INT32_MIN, INT32_MAX, &v)) return false;
  *weight = static_cast<int32_t>(v);
  return true;
}

bool parseStructArgument(const std::string& argument, StructText* out, std::string* error) {
  *out = StructText{argument, kDefaultStructWeight, "--struct"};
  size_t colon = argument.rfind(':');
  // With no ':' or only a leading one (":5"), the whole argument is text with weight 1.
  if (colon == std::string::npos || colon == 0) return true;
  std::string weight = argument.substr(colon + 1);
  // Only what looks like a number is meant as a weight: "http://..." is text.
  if (!weight.empty() && std::string("+-.0123456789 \t").find(weight[0]) == std::string::npos)
    return true;
  if (!parseWeight(weight, &out->weight)) {
    *error = "--struct '" + argument + "': invalid weight '" + weight +
             "' (want TEXT:INTEGER, a whole number in the 32-bit range)";
    return false;
  }
  out->text = argument.substr(0, colon);
  return true;
}

bool parseStructFile(const std::string& name, const std::string& body, std::vector<StructText>* out,
                     std::string* error) {
  size_t start = 0;
  int lineNumber = 0;
  while (start < body.size()) {
    // Lines end in "\n", "\r\n" or a lone "\r" (old Mac editors).
    size_t end = body.find_first_of("\r\n", start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    // A CR LF pair counts as one ending, and any other ending is one character. With no ending
    // left, end is body.size() and start goes one past it, which ends the loop.
    start = body.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    lineNumber++;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::string origin = name + ":" + std::to_string(lineNumber);
    // The last tab splits the line, so the text may itself hold tabs: "a\tb\t3" gives text "a\tb"
    // with weight 3.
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

}  // namespace velmora_cli
