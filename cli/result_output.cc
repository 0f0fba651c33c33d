/*
 * Builds the text written for each document's outcome: a failure message with an optional JSON
 * error object, a plain summary with an optional header, or one JSON summary object. Every JSON
 * object ends through closeObject, which appends the version, the closing brace and a newline.
 */
#include "cli/result_output.h"

#include "cli/json.h"

namespace velmora_cli {

namespace {

// Closes every JSON object: the schema version last, so the fields a
// reader matches at the start of a line stay where they were.
void closeObject(std::string* out) {
  *out += ",\"version\":" + std::to_string(kJsonSchemaVersion) + "}\n";
}

}  // namespace

Result failedResult(const Document& doc, const std::string& why, const SummarizeSettings& s) {
  Result r;
  r.failed = true;
  // The message is set whether or not a JSON object is built, so plain output still has its
  // failure text.
  r.message = "velmora: " + doc.name + ": " + why + "\n";
  if (s.json || s.jsonl) {
    std::string& out = r.output;
    out = "{";
    if (s.jsonl) {
      // The line may have no readable id: "source" still tells which it was.
      out += "\"id\":";
      if (doc.hasId) {
        writeJson(doc.id, &out);
      } else {
        out += "null";
      }
      out += ",\"source\":";
    } else {
      out += "\"file\":";
    }
    writeJsonString(doc.name, &out);
    out += ",\"error\":";
    writeJsonString(why, &out);
    closeObject(&out);
  }
  return r;
}

std::string plainSummary(const Document& doc, const SummarizeSettings& s,
                         const std::string& converted) {
  std::string out;
  if (s.headers) out = "==> " + doc.name + " <==\n";
  return out + converted + "\n";
}

std::string jsonSummary(const Document& doc, const SummarizeSettings& s,
                        const std::string& converted, int32_t bytes, const SummaryFacts& facts,
                        size_t replaced) {
  std::string out = "{";
  // An id wins over the file name. In JSONL output without an id the key is still "id", with null,
  // so every line carries the same first key.
  if (doc.hasId) {
    out += "\"id\":";
    writeJson(doc.id, &out);
  } else if (!s.jsonl) {
    out += "\"file\":";
    writeJsonString(doc.name, &out);
  } else {
    out += "\"id\":null";
  }
  out += ",\"summary\":";
  writeJsonString(converted, &out);
  out += ",\"bytes\":" + std::to_string(bytes);
  out += std::string(",\"conclusion\":") + (facts.conclusion ? "true" : "false");
  // A negative sentence count leaves the field out rather than writing it.
  if (facts.sentences >= 0) out += ",\"sentences\":" + std::to_string(facts.sentences);
  if (!facts.offsets.empty()) {
    out += ",\"offsets\":[";
    for (size_t i = 0; i < facts.offsets.size(); i++) {
      if (i > 0) out += ',';
      out += "[" + std::to_string(facts.offsets[i].first) + "," +
             std::to_string(facts.offsets[i].second) + "]";
    }
    out += "]";
  }
  // "replaced" appears only when some characters were replaced.
  if (replaced > 0) out += ",\"replaced\":" + std::to_string(replaced);
  closeObject(&out);
  return out;
}

}  // namespace velmora_cli
