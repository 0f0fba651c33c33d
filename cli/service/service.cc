#include "cli/service/service.h"

#include <stdint.h>

#include <cctype>
#include <cstdio>
#include <new>
#include <utility>

#include "cli/job/cutter.h"
#include "cli/job/document.h"
#include "cli/job/json.h"
#include "cli/job/result_writer.h"
#include "cli/job/run_job.h"
#include "cli/job/settings.h"
#include "cli/job/structured_data.h"
#include "velmora.h"

namespace velmora_cli {

namespace {

// The name a request's document goes by in messages ("source" in errors).
const char kRequestName[] = "request";

const unsigned kSummarizeBody = 1u << 0;
const unsigned kKeywordsBody = 1u << 1;
const unsigned kSegmentBody = 1u << 2;

unsigned endpointBit(Endpoint e) {
  return e == Endpoint::kSegment    ? kSegmentBody
         : e == Endpoint::kKeywords ? kKeywordsBody
                                    : kSummarizeBody;
}

// A body field that stands for a command-line option, checked by that
// option's rules and refused in its words (the command's own tests compare
// the two). A segment body is read as a summary's.
struct BodyField {
  enum Sets { kSentences, kPercent, kExplain, kKeywords, kMode };
  const char* name;
  unsigned endpoints;
  // kNumber: the number as written is the value; kBool: a switch; kString:
  // one of `words`. Null counts as false for a switch and as the first word
  // for a string.
  JsonValue::Type type;
  const char* wrongType;  // the refusal of any other type
  const char* notWith;    // a field it cannot come with, or null
  Sets sets;
  long long low, high;  // kNumber's range
  // kNumber's refusal of a value out of range, kString's of another word;
  // %s the value as written.
  const char* outside;
  const char* const* words;  // kString's words, null-ended
};

// The summary modes by name, their index the mode: absent or null is exact.
const char* const kModeWords[] = {"exact", "reader", nullptr};

// The refusal of a mode the service does not know, as --mode refuses it.
const char kModeMessage[] = "invalid mode '%s': give exact or reader";

const BodyField kBodyFields[] = {
    {"sentences", kSummarizeBody | kSegmentBody, JsonValue::kNumber,
     "\"sentences\" is not a number", nullptr, BodyField::kSentences, 1, 20,
     "invalid sentence count '%s': give 1 to 20 (a summary holds at most 20 sentences)", nullptr},
    {"percent", kSummarizeBody | kSegmentBody, JsonValue::kNumber, "\"percent\" is not a number",
     "sentences", BodyField::kPercent, 1, 100, "invalid percentage '%s': give 1 to 100", nullptr},
    {"explain", kSummarizeBody | kSegmentBody, JsonValue::kBool, "\"explain\" is not true or false",
     nullptr, BodyField::kExplain, 0, 0, nullptr, nullptr},
    {"k", kKeywordsBody, JsonValue::kNumber, "\"k\" is not a number", nullptr, BodyField::kKeywords,
     1, 100, "invalid keyword count '%s': give 1 to 100", nullptr},
    {"mode", kSummarizeBody, JsonValue::kString, "\"mode\" is not \"exact\" or \"reader\"", nullptr,
     BodyField::kMode, 0, 0, kModeMessage, kModeWords},
};

// The index of `word` among `words`, or -1.
int wordIndex(const char* const* words, const std::string& word) {
  for (int i = 0; words[i] != nullptr; i++) {
    if (word == words[i]) return i;
  }
  return -1;
}

// The keywords of a body without "k", as `velmora keywords` gives by default.
const int32_t kDefaultKeywords = 10;

// The settings of `velmora summarize --jsonl` (or `keywords --jsonl`) with
// the body's fields as options. Refusals come in the command's order: two
// fields that exclude each other, then any field of the wrong type, then a
// value out of range.
bool readOptions(Endpoint endpoint, const JsonValue& body, Settings* s, std::string* error) {
  unsigned bit = endpointBit(endpoint);
  for (const BodyField& f : kBodyFields) {
    if ((f.endpoints & bit) != 0 && f.notWith != nullptr && body.find(f.name) != nullptr &&
        body.find(f.notWith) != nullptr) {
      *error = std::string("give \"") + f.notWith + "\" or \"" + f.name + "\", not both";
      return false;
    }
  }
  for (const BodyField& f : kBodyFields) {
    const JsonValue* value = body.find(f.name);
    if ((f.endpoints & bit) == 0 || value == nullptr) continue;
    bool nullable = f.type == JsonValue::kBool || f.type == JsonValue::kString;
    if (value->type != f.type && !(nullable && value->type == JsonValue::kNull)) {
      *error = f.wrongType;
      return false;
    }
  }
  *s = Settings();
  s->jsonl = true;
  if (endpoint == Endpoint::kKeywords) s->keywords = kDefaultKeywords;
  for (const BodyField& f : kBodyFields) {
    const JsonValue* value = body.find(f.name);
    if ((f.endpoints & bit) == 0 || value == nullptr) continue;
    long long v = 0;
    bool known = true;
    if (f.type == JsonValue::kNumber) known = parseWholeNumber(value->text, f.low, f.high, &v);
    if (f.type == JsonValue::kString && value->type == JsonValue::kString) {
      v = wordIndex(f.words, value->text);
      known = v >= 0;
    }
    if (!known) {
      // The option's message, cut as the command cuts it.
      char message[256];
      std::snprintf(message, sizeof(message), f.outside, value->text.c_str());
      *error = message;
      return false;
    }
    switch (f.sets) {
      case BodyField::kSentences:
      case BodyField::kPercent:
        s->size = static_cast<int32_t>(v);
        s->asPercent = f.sets == BodyField::kPercent;
        break;
      case BodyField::kExplain:
        s->explain = value->type == JsonValue::kBool && value->boolean;
        break;
      case BodyField::kKeywords:
        s->keywords = static_cast<int32_t>(v);
        break;
      case BodyField::kMode:
        s->mode = v == 1 ? VELMORA_MODE_READER : VELMORA_MODE_EXACT;
        break;
    }
  }
  return true;
}

// A request body read once: its options and its document.
struct Request {
  Settings settings;
  Document doc;
  size_t structReplaced = 0;
};

bool readRequest(Endpoint endpoint, const std::string& body, Request* request, Reply* refused) {
  JsonValue value;
  std::string error;
  if (!parseJson(body, &value, &error)) {
    *refused = refusal(Failure::kBadRequest, "invalid JSON: " + error);
    return false;
  }
  if (value.type != JsonValue::kObject) {
    *refused = refusal(Failure::kBadRequest, "the body is not a JSON object");
    return false;
  }
  if (!readOptions(endpoint, value, &request->settings, &error)) {
    *refused = refusal(Failure::kBadRequest, error);
    return false;
  }
  request->doc.name = kRequestName;
  if (!readJsonDocument(value, "text", &request->doc, &request->structReplaced, &error)) {
    // The command's own error line for the document.
    refused->failure = Failure::kBadRequest;
    refused->body = failedResult(request->doc, error, request->settings).output;
    return false;
  }
  return true;
}

// {"id", "lines": [[word, ...], ...]}: the words of each line of the text, as
// `velmora segment` cuts them.
Reply segmentReply(const Request& request) {
  // A byte-order mark is no word: the command drops it from its input too.
  const std::string* text = &request.doc.raw;
  std::string withoutMark;
  if (text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
    withoutMark = text->substr(3);
    text = &withoutMark;
  }
  Reply reply;
  std::string& out = reply.body;
  openObject(request.doc, request.settings, &out);
  out += ",\"lines\":[";
  bool firstLine = true, lineOpen = false;
  auto openLine = [&] {
    out += firstLine ? "[" : ",[";
    firstLine = false;
    lineOpen = true;
  };
  bool ok = cutUtf8(
      *text,
      [&](const std::string& line, size_t start, size_t size) {
        if (lineOpen) {
          out += ',';
        } else {
          openLine();
        }
        writeJsonString(line.substr(start, size), &out);
      },
      [&] {
        if (!lineOpen) openLine();
        out += ']';
        lineOpen = false;
      });
  if (!ok) return refusal(Failure::kServerFault, "the segmenter failed on this text");
  out += ']';
  closeObject(&out);
  return reply;
}

}  // namespace

int httpStatus(Failure failure) {
  switch (failure) {
    case Failure::kNone:
      return 200;
    case Failure::kBadRequest:
      return 400;
    case Failure::kUnsupportedType:
      return 415;
    case Failure::kTooLarge:
      return 413;
    case Failure::kBusy:
      return 503;
    case Failure::kServerFault:
      break;
  }
  return 500;
}

std::string errorObject(const std::string& message) {
  std::string body = "{\"error\":";
  writeJsonString(message, &body);
  closeObject(&body);
  return body;
}

Reply refusal(Failure failure, const std::string& message) {
  Reply r;
  r.failure = failure;
  r.body = errorObject(message);
  return r;
}

const char kTooLargeMessage[] = "the body is larger than the server's --body-limit";

bool isJsonType(const std::string& contentType) {
  std::string type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

EnginePool::EnginePool(std::vector<Engine> engines, size_t queueLimit)
    : engines_(std::move(engines)), queueLimit_(queueLimit) {
  for (const Engine& e : engines_) free_.push_back(e.get());
}

EnginePool::Lease EnginePool::take() {
  std::unique_lock<std::mutex> hold(lock_);
  if (free_.empty() && waiting_ >= queueLimit_) return Lease(this, nullptr);
  if (free_.empty()) {
    waiting_++;
    queueChanged_.notify_all();
    engineFreed_.wait(hold, [this] { return !free_.empty(); });
    waiting_--;
    queueChanged_.notify_all();
  }
  VelmoraEngine* engine = free_.back();
  free_.pop_back();
  return Lease(this, engine);
}

void EnginePool::giveBack(VelmoraEngine* engine) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(engine);
  }
  engineFreed_.notify_one();
}

size_t EnginePool::waiting() {
  std::lock_guard<std::mutex> hold(lock_);
  return waiting_;
}

void EnginePool::awaitWaiting(size_t count) {
  std::unique_lock<std::mutex> hold(lock_);
  queueChanged_.wait(hold, [this, count] { return waiting_ == count; });
}

std::vector<Engine> openEngines(int count, std::string* error) {
  std::vector<Engine> engines;
  for (int i = 0; i < count; i++) {
    // The first opens the dictionary and says what it left out.
    Engine engine = openEngine(error, i == 0);
    if (!engine) return std::vector<Engine>();
    engines.push_back(std::move(engine));
  }
  return engines;
}

Service::Service(std::vector<Engine> engines, const ServiceLimits& limits)
    : pool_(std::move(engines), limits.queue), limits_(limits) {}

Reply Service::answer(Endpoint endpoint, const std::string& contentType, const std::string& body) {
  try {
    if (!isJsonType(contentType))
      return refusal(Failure::kUnsupportedType,
                     "the body must be JSON: send Content-Type: application/json");
    if (body.size() > limits_.bodyLimit) return refusal(Failure::kTooLarge, kTooLargeMessage);
    Request request;
    Reply refused;
    if (!readRequest(endpoint, body, &request, &refused)) return refused;
    EnginePool::Lease engine = pool_.take();
    if (!engine) return refusal(Failure::kBusy, "too many requests are waiting: try again later");
    if (endpoint == Endpoint::kSegment) return segmentReply(request);
    Outcome r = runDocument(engine.get(), &request.doc, request.structReplaced, request.settings,
                            body.size());
    Reply reply;
    reply.failure = r.kind == Outcome::kDone    ? Failure::kNone
                    : r.kind == Outcome::kFault ? Failure::kServerFault
                                                : Failure::kBadRequest;
    reply.body = std::move(r.output);
    return reply;
  } catch (const std::bad_alloc&) {
    return refusal(Failure::kServerFault, "memory ran out while reading this request");
  }
}

}  // namespace velmora_cli
