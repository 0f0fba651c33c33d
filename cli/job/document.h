// The input side of a summary: one task's bytes turned into a document (its
// name, its JSONL id, its text and its own structured data).
#ifndef VELMORA_CLI_JOB_DOCUMENT_H_
#define VELMORA_CLI_JOB_DOCUMENT_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "cli/job/encodings.h"
#include "cli/job/json.h"
#include "cli/job/structured_data.h"
#include "cli/job/task.h"

namespace velmora_cli {

struct Document {
  std::string name;
  bool hasId = false;
  JsonValue id;
  std::string raw;
  Encoding encoding = Encoding::kAuto;
  std::vector<GbkStruct> structs;  // the document's own, after the shared ones
};

// Fills *doc from `task`: a file's bytes, the data given, or a JSONL line
// ({"id": any, FIELD: string, "struct": [[string, integer], ...]}, whose
// text is UTF-8; FIELD is `field`, "text" unless --field names another).
// `encoding` is the one the user gave for files and data.
// *structReplaced counts the characters of the line's structured data that
// GBK cannot hold. False with *error (the document's name and, for a JSONL
// line, its id are set even then).
bool readDocument(const Task& task, Encoding encoding, const std::string& field, Document* doc,
                  size_t* structReplaced, std::string* error);

// Fills *doc from a parsed JSON object, a JSONL line's or a service request's:
// its "id", the string FIELD holds as the text (UTF-8) and "struct" as
// [[string, integer], ...]. *structReplaced counts the characters of the
// structured data that GBK cannot hold. False with *error (the id is set even
// then). `doc->name` is the caller's.
bool readJsonDocument(const JsonValue& object, const std::string& field, Document* doc,
                      size_t* structReplaced, std::string* error);

// The id of a JSONL line, when it is an object with one; for a task whose
// line never got read.
void takeLineId(const Task& task, Document* doc);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_DOCUMENT_H_
