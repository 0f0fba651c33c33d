// The little JSON the tool needs: a parser for one JSONL input line and
// helpers that write result objects. Strings are UTF-8.
#ifndef VELMORA_CLI_JOB_JSON_H_
#define VELMORA_CLI_JOB_JSON_H_

#include <string>
#include <utility>
#include <vector>

namespace velmora_cli {

struct JsonValue {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = kNull;
  bool boolean = false;
  std::string text;  // a string's value, or a number as written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member named `key` of an object, or null. Of duplicate names the
  // last counts, as in common JSON readers.
  const JsonValue* find(const std::string& key) const;
};

// Parses one complete JSON value (surrounding white space allowed). The
// input must be UTF-8 throughout. On failure returns false with a message
// naming the byte offset. Nesting deeper than 64 levels is refused.
bool parseJson(const std::string& input, JsonValue* value, std::string* error);

// Appends `value` as compact JSON.
void writeJson(const JsonValue& value, std::string* out);

// Appends `s` as a quoted JSON string. Bytes of `s` that are not UTF-8 (a
// file name can hold any) become U+FFFD, one per byte.
void writeJsonString(const std::string& s, std::string* out);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_JSON_H_
