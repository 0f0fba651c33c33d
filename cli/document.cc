/*
 * Turns a Task into a Document according to its kind: an error task fails with its message, a file
 * is read whole, data is used as given, and a JSONL line is parsed for its text, optional id and
 * struct pairs, each struct text converted to GBK. Name and encoding are set first, so they hold
 * even when reading fails.
 */
#include "cli/document.h"

#include "cli/host.h"
#include "cli/options.h"

namespace velmora_cli {

namespace {

// The id of a JSONL object, when it has one.
void takeId(const JsonValue& line, Document* doc) {
  if (const JsonValue* id = line.find("id")) {
    doc->id = *id;
    doc->hasId = true;
  }
}

// A JSON string holds any character, but the library reads NUL-terminated
// text: a "\u0000" would cut it short unseen.
bool refuseNul(const std::string& text, const char* what, std::string* error) {
  size_t at = text.find('\0');
  if (at == std::string::npos) return true;
  *error = std::string(what) + " holds a NUL character (\\u0000) at byte " + std::to_string(at) +
           " of its UTF-8 text, which a document cannot contain";
  return false;
}

// Fills *doc from a JSONL line: {"id": any, "text": string,
// "struct": [[string, integer], ...]}. *replaced counts the characters of its
// structured data that GBK cannot hold.
bool readJsonLine(const std::string& line, Document* doc, size_t* replaced, std::string* error) {
  JsonValue v;
  if (!parseJson(line, &v, error)) {
    *error = "invalid JSON: " + *error;
    return false;
  }
  if (v.type != JsonValue::kObject) {
    *error = "the line is not a JSON object";
    return false;
  }
  // The id is stored before any later check, so a line rejected below still carries it.
  takeId(v, doc);
  const JsonValue* text = v.find("text");
  if (text == nullptr || text->type != JsonValue::kString) {
    *error = "no \"text\" string";
    return false;
  }
  if (!refuseNul(text->text, "\"text\"", error)) return false;
  doc->raw = text->text;
  // Overrides the encoding readDocument set, because text taken from JSON is always UTF-8.
  doc->encoding = Encoding::kUtf8;
  const JsonValue* structs = v.find("struct");
  // A missing or null "struct" means no structured data, not an error.
  if (structs == nullptr || structs->type == JsonValue::kNull) return true;
  if (structs->type != JsonValue::kArray) {
    *error = "\"struct\" is not an array of [text, weight] pairs";
    return false;
  }
  for (const JsonValue& pair : structs->items) {
    if (pair.type != JsonValue::kArray || pair.items.size() != 2 ||
        pair.items[0].type != JsonValue::kString || pair.items[1].type != JsonValue::kNumber) {
      *error = "\"struct\" is not an array of [text, weight] pairs";
      return false;
    }
    GbkStruct s;
    if (!parseWeight(pair.items[1].text, &s.weight)) {
      *error = "struct weight " + pair.items[1].text + " is not a whole number in the 32-bit range";
      return false;
    }
    if (!refuseNul(pair.items[0].text, "a struct text", error)) return false;
    Encoding used;
    // Each pair's text goes through toGbk with the same *replaced, and the encoding it reports is
    // not used.
    if (!toGbk(pair.items[0].text, Encoding::kUtf8, &s.text, replaced, &used, error)) {
      *error = "struct text: " + *error;
      return false;
    }
    doc->structs.push_back(s);
  }
  return true;
}

}  // namespace

bool readDocument(const Task& task, Encoding encoding, Document* doc, size_t* structReplaced,
                  std::string* error) {
  doc->name = task.name;
  doc->encoding = encoding;
  switch (task.kind) {
    case Task::kError:
      *error = task.payload;
      return false;
    case Task::kFile:
      if (!readWholeFile(task.payload, &doc->raw, error)) {
        *error = "cannot read: " + *error;
        return false;
      }
      return true;
    case Task::kData:
      doc->raw = task.payload;
      return true;
    case Task::kJsonLine:
      return readJsonLine(task.payload, doc, structReplaced, error);
  }
  // Reached only if kind holds a value outside the listed cases.
  return false;
}

// Recovers only the id. A parse error is discarded, and any other kind of task leaves doc
// untouched.
void takeLineId(const Task& task, Document* doc) {
  JsonValue line;
  std::string ignored;
  if (task.kind == Task::kJsonLine && parseJson(task.payload, &line, &ignored) &&
      line.type == JsonValue::kObject)
    takeId(line, doc);
}

}  // namespace velmora_cli
