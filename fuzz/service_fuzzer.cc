// The HTTP service's requests on any bytes, through Service::answer, the
// function the HTTP handler calls, without a network. A crash here would end
// the whole service, so every request path runs: summarize, keywords and
// segment, raw bodies and bodies with options. Checked: every answer is one
// JSON object and a line break, its kind fits the endpoint, the server is
// never at fault (its dictionary and keyword table are sound), the same
// request gets the same answer again, and segment's words put together give
// back each line of the text.
//
// Input: byte 0 picks the endpoint (bits 0-1), whether the rest is the raw
// body or a text to wrap (bit 2) and a wrong Content-Type (bit 7). A wrapped
// text takes the fields byte 1 names, with byte 2 as their number.
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/job/json.h"
#include "cli/service/service.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace velmora_cli;

Service* service = nullptr;
const size_t kBodyLimit = 1 << 20;

// {"text": rest, ...}, with fields by the bits of `fields`.
std::string wrap(uint8_t fields, uint8_t number, const std::string& text) {
  std::string n = std::to_string(number);
  std::string body = "{\"text\":";
  writeJsonString(text, &body);
  if (fields & 1) body += ",\"sentences\":" + n;
  if (fields & 2) body += ",\"percent\":" + n;
  if (fields & 4) body += ",\"explain\":true";
  if (fields & 8) body += ",\"k\":" + n;
  if (fields & 16) body += ",\"id\":" + n;
  if (fields & 32) {
    body += ",\"struct\":[[";
    writeJsonString(text.substr(0, number % 16), &body);
    body += "," + std::to_string(static_cast<int>(number) - 128) + "]]";
  }
  if (fields & 64) body += ",\"sentences\":\"" + n + "\"";
  return body + "}";
}

// The lines of a text as the command cuts them: a byte-order mark dropped,
// no '\r' before a '\n', nothing after a final '\n'.
std::vector<std::string> linesOf(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

void checkSegment(const std::string& body, const JsonValue& answer) {
  JsonValue request;
  std::string error;
  FUZZ_CHECK(parseJson(body, &request, &error));
  const JsonValue* text = request.find("text");
  FUZZ_CHECK(text != nullptr && text->type == JsonValue::kString);
  const JsonValue* lines = answer.find("lines");
  FUZZ_CHECK(lines != nullptr && lines->type == JsonValue::kArray);
  std::vector<std::string> want = linesOf(text->text);
  FUZZ_CHECK(lines->items.size() == want.size());
  for (size_t i = 0; i < want.size(); i++) {
    std::string joined;
    for (const JsonValue& word : lines->items[i].items) {
      FUZZ_CHECK(word.type == JsonValue::kString && !word.text.empty());
      joined += word.text;
    }
    FUZZ_CHECK(joined == want[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  std::vector<Engine> engines = openEngines(1, &error);
  if (engines.empty()) {
    std::fprintf(stderr, "service fuzzer: %s\n", error.c_str());
    std::abort();
  }
  ServiceLimits limits;
  limits.queue = 0;  // one thread: the engine is always free
  limits.bodyLimit = kBodyLimit;
  service = new Service(std::move(engines), limits);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  Endpoint endpoint = (mode & 3) == 0   ? Endpoint::kSummarize
                      : (mode & 3) == 1 ? Endpoint::kKeywords
                                        : Endpoint::kSegment;
  std::string body;
  if ((mode & 4) != 0 && size >= 3) {
    body = wrap(data[1], data[2], std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
  } else {
    body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  const char* type = (mode & 128) != 0 ? "text/plain" : "application/json; charset=utf-8";

  Reply reply = service->answer(endpoint, type, body);
  FUZZ_CHECK(!reply.body.empty() && reply.body.back() == '\n');
  JsonValue answer;
  std::string error;
  FUZZ_CHECK(parseJson(reply.body, &answer, &error));
  FUZZ_CHECK(answer.type == JsonValue::kObject);
  FUZZ_CHECK(reply.failure != Failure::kServerFault && reply.failure != Failure::kBusy);
  FUZZ_CHECK(reply.failure != Failure::kUnsupportedType || (mode & 128) != 0);
  FUZZ_CHECK((reply.failure == Failure::kTooLarge) == (body.size() > kBodyLimit));
  if (reply.failure != Failure::kNone) {
    FUZZ_CHECK(answer.find("error") != nullptr);
    return 0;
  }
  if (endpoint == Endpoint::kSegment) {
    checkSegment(body, answer);
  } else {
    FUZZ_CHECK(answer.find(endpoint == Endpoint::kKeywords ? "keywords" : "summary") != nullptr);
    // The engine keeps nothing of one request for the next.
    Reply again = service->answer(endpoint, type, body);
    FUZZ_CHECK(again.failure == reply.failure && again.body == reply.body);
  }
  return 0;
}
