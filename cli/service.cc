/*
 * Turns HTTP request bodies into worker tasks and worker results back into replies.
 * makeServiceTask checks a body first and encodes it as a JSON-line task named after its endpoint.
 * ServiceWorker::run decodes that task and starts the library on its first task. It answers
 * through segmentReply or by summarizing, putting a status line before the body via encodeReply.
 * serviceReply splits that status line off again. A body is parsed twice: once to refuse bad
 * requests before they reach a worker, and once in the worker to build its settings.
 */
#include "cli/service.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "cli/json.h"
#include "cli/options.h"
#include "cli/result_output.h"
#include "cli/segment.h"
#include "cli/summarize.h"
#include "cli/tasks.h"
#include "cli/text.h"
#include "cli/wire.h"

namespace velmora_cli {

namespace {

// The name a request's document goes by in messages ("source" in errors).
const char kRequestName[] = "request";

const char* endpointName(Endpoint e) {
  // Every endpoint other than segment and keywords is named "summarize"; run maps these names
  // back, so the endpoint travels through the task as its name.
  return e == Endpoint::kSegment ? "segment" : e == Endpoint::kKeywords ? "keywords" : "summarize";
}

// The body's options as the command line's, so they are checked by the
// same rules and refused with the same words.
bool readOptions(Endpoint endpoint, const JsonValue& body, Options* o, std::string* error) {
  // A segment request's body is read as a summary's.
  std::vector<std::string> args = {
      "velmora", endpoint == Endpoint::kKeywords ? "keywords" : "summarize", "--jsonl"};
  // A keywords body takes only "k"; its JSON number text goes to --keywords= unchanged, so
  // parseOptions judges its range.
  if (endpoint == Endpoint::kKeywords) {
    const JsonValue* k = body.find("k");
    if (k != nullptr && k->type != JsonValue::kNumber) {
      *error = "\"k\" is not a number";
      return false;
    }
    if (k != nullptr) args.push_back("--keywords=" + k->text);
    return parseOptions(args, o, error);
  }
  const JsonValue* sentences = body.find("sentences");
  const JsonValue* percent = body.find("percent");
  if (sentences != nullptr && percent != nullptr) {
    *error = "give \"sentences\" or \"percent\", not both";
    return false;
  }
  // For example, {"sentences": 3} adds "--sentences=3", while {"sentences": "3"} is refused as not
  // a number.
  for (const auto& field :
       {std::make_pair(sentences, "--sentences"), std::make_pair(percent, "--percent")}) {
    if (field.first == nullptr) continue;
    if (field.first->type != JsonValue::kNumber) {
      *error = std::string("\"") + (field.first == sentences ? "sentences" : "percent") +
               "\" is not a number";
      return false;
    }
    args.push_back(std::string(field.second) + "=" + field.first->text);
  }
  const JsonValue* explain = body.find("explain");
  // A null "explain" passes this check; --explain is added only when its boolean is set.
  if (explain != nullptr && explain->type != JsonValue::kBool &&
      explain->type != JsonValue::kNull) {
    *error = "\"explain\" is not true or false";
    return false;
  }
  if (explain != nullptr && explain->boolean) args.push_back("--explain");
  return parseOptions(args, o, error);
}

bool readBody(Endpoint endpoint, const std::string& body, JsonValue* value, Options* o,
              std::string* error) {
  if (!parseJson(body, value, error)) {
    *error = "invalid JSON: " + *error;
    return false;
  }
  if (value->type != JsonValue::kObject) {
    *error = "the body is not a JSON object";
    return false;
  }
  return readOptions(endpoint, *value, o, error);
}

// The status comes before the first newline, so the body itself may hold newlines; serviceReply
// splits on the first one.
std::string encodeReply(int status, const std::string& body) {
  return std::to_string(status) + "\n" + body;
}

// {"id", "lines": [[word, ...], ...]}: the words of each line of the text, as
// `velmora segment` cuts them.
std::string segmentReply(const std::string& body) {
  Task task;
  task.kind = Task::kJsonLine;
  task.name = kRequestName;
  task.payload = body;
  Document doc;
  SummarizeSettings s;
  s.jsonl = true;
  std::string error, gbk;
  size_t structReplaced = 0, replaced = 0;
  Encoding used;
  if (!readDocument(task, Encoding::kUtf8, "text", &doc, &structReplaced, &error) ||
      !toGbk(doc.raw, doc.encoding, &gbk, &replaced, &used, &error))
    return encodeReply(400, failedResult(doc, error, s).output);
  std::string out;
  openObject(doc, s, &out);
  out += ",\"lines\":[";
  bool firstLine = true;
  // Each line becomes an array of its words converted back to UTF-8; a blank line gives [].
  for (const std::vector<std::string>& words : cutLines(gbk)) {
    out += firstLine ? "[" : ",[";
    firstLine = false;
    for (size_t i = 0; i < words.size(); i++) {
      if (i > 0) out += ',';
      size_t bad = 0;
      writeJsonString(fromGbk(words[i], Encoding::kUtf8, &bad), &out);
    }
    out += ']';
  }
  out += ']';
  if (replaced > 0) out += ",\"replaced\":" + std::to_string(replaced);
  closeObject(&out);
  return encodeReply(200, out);
}

}  // namespace

Reply errorReply(int status, const std::string& message) {
  Reply r;
  r.status = status;
  r.body = "{\"error\":";
  writeJsonString(message, &r.body);
  closeObject(&r.body);
  return r;
}

bool makeServiceTask(Endpoint endpoint, const std::string& body, std::string* task,
                     Reply* refusal) {
  JsonValue value;
  Options o;
  std::string error;
  if (!readBody(endpoint, body, &value, &o, &error)) {
    *refusal = errorReply(400, error);
    return false;
  }
  Task t;
  t.kind = Task::kJsonLine;
  t.name = endpointName(endpoint);
  t.payload = body;
  t.size = body.size();
  *task = encodeTask(t);
  return true;
}

ServiceWorker::~ServiceWorker() {
  // The library is stopped only by a worker that started it.
  if (started_) stopLibrary();
}

std::string ServiceWorker::run(const std::string& bytes) {
  Task task;
  if (!decodeTask(bytes, &task))
    return encodeReply(500, errorReply(500, "a task arrived damaged").body);
  // Each worker starts the library once, on its first well-formed task. If the start fails,
  // started_ stays false, so the next task tries again.
  if (!started_) {
    std::string error;
    // The host checked the dictionary and gave its warnings before it
    // started the workers.
    if (!startLibrary(&error, false)) return encodeReply(500, errorReply(500, error).body);
    started_ = true;
  }
  // Segment requests skip option parsing; segmentReply reads only the text.
  if (task.name == endpointName(Endpoint::kSegment)) return segmentReply(task.payload);

  Endpoint endpoint =
      task.name == endpointName(Endpoint::kKeywords) ? Endpoint::kKeywords : Endpoint::kSummarize;
  JsonValue body;
  Options o;
  std::string error;
  if (!readBody(endpoint, task.payload, &body, &o, &error))
    return encodeReply(400, errorReply(400, error).body);
  // The body's options were parsed as `keywords` or `summarize` with --jsonl.
  SummarizeSettings s = settingsOf(o);
  // The document is called "request" in messages instead of by its endpoint name.
  task.name = kRequestName;
  Result r = summarizeTask(task, s);
  // A missing keyword table is the service's fault, not the request's.
  bool ours = r.failed && r.message.find(kKeywordTableMissing) != std::string::npos;
  return encodeReply(!r.failed ? 200 : ours ? 500 : 400, r.output);
}

Reply serviceReply(bool ok, const std::string& result) {
  // When the worker did not answer, result holds how it ended.
  if (!ok) return errorReply(500, "the document ended its worker: " + result);
  size_t newline = result.find('\n');
  Reply r;
  if (newline == std::string::npos || newline == 0)
    return errorReply(500, "a damaged answer from a worker");
  // A status line that does not start with digits becomes 0 through atoi.
  r.status = std::atoi(result.substr(0, newline).c_str());
  r.body = result.substr(newline + 1);
  return r;
}

}  // namespace velmora_cli
