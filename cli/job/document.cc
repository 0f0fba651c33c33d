#include "cli/job/document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/job/structured_data.h"
#include "cli/system/host.h"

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

bool readJsonLine(const std::string& line, const std::string& field, Document* doc,
                  size_t* replaced, std::string* error) {
  JsonValue v;
  if (!parseJson(line, &v, error)) {
    *error = "invalid JSON: " + *error;
    return false;
  }
  if (v.type != JsonValue::kObject) {
    *error = "the line is not a JSON object";
    return false;
  }
  return readJsonDocument(v, field, doc, replaced, error);
}

// The largest document the library takes: its length must fit in a signed
// 32-bit count with room for the NUL.
const uint64_t kMaxDocumentBytes = 0x7FFFFFFE;

// Reads a document file, refusing it as early as it can: before reading
// when it is larger than kMaxDocumentBytes, and at its first NUL byte (a
// binary file), without reading the rest.
bool readDocumentFile(const Task& task, std::string* raw, std::string* error) {
  std::string tooLarge =
      "too large for the summarizer (" + std::to_string(kMaxDocumentBytes) + " bytes at most)";
  if (task.size > kMaxDocumentBytes) {
    *error = tooLarge;
    return false;
  }
  // Closed however the read ends (std::bad_alloc on a file too large for
  // memory).
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openForReading(task.payload), std::fclose);
  if (file == nullptr) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    const void* nul = std::memchr(buffer, '\0', n);
    if (nul != nullptr) {
      *error =
          nulRefusal(raw->size() + static_cast<size_t>(static_cast<const char*>(nul) - buffer));
      ok = false;
    } else if (raw->size() + n > kMaxDocumentBytes) {
      *error = tooLarge;
      ok = false;
    } else {
      raw->append(buffer, n);
    }
  }
  if (ok && std::ferror(file.get())) {
    *error = std::string("cannot read: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) std::string().swap(*raw);
  return ok;
}

}  // namespace

bool readDocument(const Task& task, Encoding encoding, const std::string& field, Document* doc,
                  size_t* structReplaced, std::string* error) {
  doc->name = task.name;
  doc->encoding = encoding;
  switch (task.kind) {
    case Task::kError:
      *error = task.payload;
      return false;
    case Task::kFile:
      return readDocumentFile(task, &doc->raw, error);
    case Task::kData:
      doc->raw = task.payload;
      return true;
    case Task::kJsonLine:
      return readJsonLine(task.payload, field, doc, structReplaced, error);
  }
  return false;
}

bool readJsonDocument(const JsonValue& v, const std::string& field, Document* doc, size_t* replaced,
                      std::string* error) {
  takeId(v, doc);
  const JsonValue* text = v.find(field);
  std::string quoted;
  writeJsonString(field, &quoted);
  if (text == nullptr || text->type != JsonValue::kString) {
    *error = "no " + quoted + " string";
    return false;
  }
  if (!refuseNul(text->text, quoted.c_str(), error)) return false;
  doc->raw = text->text;
  doc->encoding = Encoding::kUtf8;
  const JsonValue* structs = v.find("struct");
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
    if (!toGbk(pair.items[0].text, Encoding::kUtf8, &s.text, replaced, &used, error)) {
      *error = "struct text: " + *error;
      return false;
    }
    doc->structs.push_back(s);
  }
  return true;
}

void takeLineId(const Task& task, Document* doc) {
  JsonValue line;
  std::string ignored;
  if (task.kind == Task::kJsonLine && parseJson(task.payload, &line, &ignored) &&
      line.type == JsonValue::kObject)
    takeId(line, doc);
}

}  // namespace velmora_cli
