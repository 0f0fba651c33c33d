/*
 * Turns one Task into one Result. SummarizeTask reads the task's bytes (a file, raw data or a
 * JSONL line) and converts them to GBK. It then runs the library's Velmora_Begin,
 * Velmora_AddStruData and Velmora_End sequence, with the shared structured data first and the
 * document's own after it. The summary is converted to the output encoding and written as plain
 * text, with an optional header, or as one JSON object line. Any failure becomes a Result whose
 * message goes to standard error and, in the JSON modes, whose output is an error object. main
 * calls StartLibrary before any task and StopLibrary after the last.
 */
#include "tools/summarize.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/cli/host.h"
#include "tools/json.h"
#include "velmora.h"

namespace velmora_cli {

namespace {

// One input as SummarizeTask sees it: raw holds the undecoded bytes, and encoding says how to read
// them.
struct Document {
  std::string name;
  // Tells an absent "id" apart from any value it can hold, null included.
  bool has_id = false;
  JsonValue id;
  std::string raw;
  Encoding encoding = Encoding::kAuto;
  std::vector<GbkStruct> structs;  // the document's own, after the shared ones
};

// In the JSON modes the output also carries an error object, so every input still yields a line.
// JSONL gets {"id":...,"source":name,"error":why} and --json gets {"file":name,"error":why}. In
// plain mode the output stays empty.
Result Failure(const Document& doc, const std::string& why, const SummarizeSettings& s) {
  Result r;
  r.failed = true;
  r.message = "velmora: " + doc.name + ": " + why + "\n";
  if (s.json || s.jsonl) {
    std::string& out = r.output;
    out = "{";
    if (s.jsonl) {
      // The line may have no readable id: "source" still tells which it was.
      out += "\"id\":";
      if (doc.has_id) {
        WriteJson(doc.id, &out);
      } else {
        out += "null";
      }
      out += ",\"source\":";
    } else {
      out += "\"file\":";
    }
    WriteJsonString(doc.name, &out);
    out += ",\"error\":";
    WriteJsonString(why, &out);
    out += "}\n";
  }
  return r;
}

// Fills *doc from a JSONL line: {"id": any, "text": string,
// "struct": [[string, integer], ...]}.
bool ReadJsonLine(const std::string& line, Document* doc, std::string* error) {
  JsonValue v;
  if (!ParseJson(line, &v, error)) {
    *error = "invalid JSON: " + *error;
    return false;
  }
  if (v.type != JsonValue::kObject) {
    *error = "the line is not a JSON object";
    return false;
  }
  // An id of any JSON type is kept and written back as it came.
  if (const JsonValue* id = v.Find("id")) {
    doc->id = *id;
    doc->has_id = true;
  }
  const JsonValue* text = v.Find("text");
  if (text == nullptr || text->type != JsonValue::kString) {
    *error = "no \"text\" string";
    return false;
  }
  doc->raw = text->text;
  // JSON text is always UTF-8, whatever --encoding said.
  doc->encoding = Encoding::kUtf8;
  const JsonValue* structs = v.Find("struct");
  // A missing or null "struct" means the document has no data of its own.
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
    const std::string& w = pair.items[1].text;
    char* end = nullptr;
    // The weight must be the number's whole text read as an integer. For "2.5", strtoll stops at
    // '.', and a value beyond long long comes back clamped and then fails the range test.
    long long weight = std::strtoll(w.c_str(), &end, 10);
    if (end != w.c_str() + w.size() || weight < INT32_MIN || weight > INT32_MAX) {
      *error = "struct weight " + w + " is not a 32-bit integer";
      return false;
    }
    GbkStruct s;
    size_t replaced = 0;
    Encoding used;
    if (!ToGbk(pair.items[0].text, Encoding::kUtf8, &s.text, &replaced, &used, error)) {
      *error = "struct text: " + *error;
      return false;
    }
    s.weight = static_cast<int32_t>(weight);
    doc->structs.push_back(s);
  }
  return true;
}

// The conclusion shortcut ignores the requested size, and a summary of 0
// sentences is otherwise empty: so a second request for 0 sentences returns
// text exactly when the shortcut applies.
bool IsConclusion(const std::string& stripped, const std::string& summary, int32_t capacity) {
  // The shortcut's summary is a tail of the text, so anything else is ruled out without a second
  // library run.
  if (summary.empty() || stripped.size() < summary.size() ||
      stripped.compare(stripped.size() - summary.size(), summary.size(), summary) != 0)
    return false;  // the shortcut's extract always runs to the end
  std::vector<char> text(stripped.begin(), stripped.end());
  text.push_back('\0');
  std::vector<char> out(static_cast<size_t>(capacity), '\0');
  // Begins a fresh run to which no structured data is added before the 0-sentence call.
  if (Velmora_Begin() != 0) return false;
  int32_t n = Velmora_End(text.data(), out.data(), capacity, 0, 0);
  return n > 0 && std::string(out.data(), static_cast<size_t>(n)) == summary;
}

std::string ReplacedNote(const std::string& name, size_t count, const char* what) {
  return "velmora: " + name + ": " + std::to_string(count) + " " + what + "\n";
}

}  // namespace

// Three stages, each with its own message: no executable folder, no dictionary folder (a
// filesystem error counts as not found), or Velmora_Initialize failing.
bool StartLibrary(std::string* error) {
  std::string dictionary = DictionaryDirectory();
  if (dictionary.empty()) {
    *error =
        "cannot find the folder of the velmora executable, where the dictionary folder "
        "'system' must be";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::u8path(dictionary), ec)) {
    *error = "dictionary folder not found: " + dictionary +
             " (the library reads its segmentation dictionary, nlpe.dict, from the folder "
             "'system' beside the executable; rebuild or reinstall)";
    return false;
  }
  if (Velmora_Initialize() != 0) {
    *error = "the library could not load its dictionary from " + dictionary +
             " (expected nlpe.dict there, built from jieba's dictionary; it is missing or "
             "damaged: rebuild or reinstall)";
    return false;
  }
  return true;
}

void StopLibrary() { Velmora_ShutDown(); }

Result SummarizeTask(const Task& task, const SummarizeSettings& s) {
  Document doc;
  doc.name = task.name;
  doc.encoding = s.input_encoding;
  std::string error;
  // The payload is the error message for kError, a path for kFile, the document bytes for kData
  // and one JSONL line for kJsonLine.
  switch (task.kind) {
    case Task::kError:
      return Failure(doc, task.payload, s);
    case Task::kFile:
      if (!ReadWholeFile(task.payload, &doc.raw, &error))
        return Failure(doc, "cannot read: " + error, s);
      break;
    case Task::kData:
      doc.raw = task.payload;
      break;
    case Task::kJsonLine:
      if (!ReadJsonLine(task.payload, &doc, &error)) return Failure(doc, error, s);
      break;
  }
  Result result;
  result.size = task.size;

  std::string gbk;
  size_t replaced = 0;
  Encoding used;
  // With auto the converter chooses UTF-8 or GBK itself. replaced counts characters GBK lacks; the
  // count is noted on standard error and, in JSON, as "replaced".
  if (!ToGbk(doc.raw, doc.encoding, &gbk, &replaced, &used, &error)) return Failure(doc, error, s);
  if (replaced > 0)
    result.message +=
        ReplacedNote(doc.name, replaced, "characters that GBK cannot hold were replaced by \"〓\"");

  // The exports, in the documented order.
  if (Velmora_Begin() != 0) return Failure(doc, "the library has no engine", s);
  // The shared structured data goes in before the document's own, between Begin and End.
  for (const GbkStruct& item : s.structs) Velmora_AddStruData(item.text.c_str(), item.weight);
  for (const GbkStruct& item : doc.structs) Velmora_AddStruData(item.text.c_str(), item.weight);
  // The library reads a NUL-terminated char buffer and fills at most capacity bytes of output, and
  // n is how many it filled.
  std::vector<char> text(gbk.begin(), gbk.end());
  text.push_back('\0');
  std::vector<char> output(static_cast<size_t>(s.capacity), '\0');
  // s.size counts sentences, or a percentage when as_percent is set.
  int32_t n = Velmora_End(text.data(), output.data(), s.capacity, s.size, s.as_percent ? 1 : 0);
  if (n < 0) return Failure(doc, "the library refused the document (Velmora_End gave -1)", s);
  std::string summary(output.data(), static_cast<size_t>(n));
  // Read after Velmora_End and only up to the first NUL, so it holds the text buffer as the call
  // left it.
  std::string stripped(text.data());

  size_t bad = 0;
  std::string converted = FromGbk(summary, s.output_encoding, &bad);
  if (bad > 0)
    result.message += ReplacedNote(doc.name, bad, "bytes of the summary could not be converted");

  if (!s.json && !s.jsonl) {
    if (s.headers) result.output = "==> " + doc.name + " <==\n";
    // The newline is written even for an empty summary, so each document takes at least one line.
    result.output += converted + "\n";
    if (summary.empty())
      result.message += "velmora: " + doc.name +
                        ": empty summary (no conclusion section, and no sentence of 41 to 1023 "
                        "GBK bytes ending in the document's full stop)\n";
    return result;
  }

  // Only JSON output makes the second library run in IsConclusion.
  SummaryFacts facts =
      DescribeSummary(gbk, stripped, summary, IsConclusion(stripped, summary, s.capacity));
  std::string& out = result.output;
  out = "{";
  // Only JSONL lines ever carry an id. --json documents are named by "file", and a JSONL line
  // without an id gets null.
  if (doc.has_id) {
    out += "\"id\":";
    WriteJson(doc.id, &out);
  } else if (!s.jsonl) {
    out += "\"file\":";
    WriteJsonString(doc.name, &out);
  } else {
    out += "\"id\":null";
  }
  out += ",\"summary\":";
  WriteJsonString(converted, &out);
  // n is the summary's length in GBK, not in the output encoding: two Chinese characters count 4
  // here but take 6 bytes as UTF-8.
  out += ",\"bytes\":" + std::to_string(n);
  out += std::string(",\"conclusion\":") + (facts.conclusion ? "true" : "false");
  // A negative count from DescribeSummary leaves "sentences" out, just as an empty list leaves
  // "offsets" out.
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
  if (replaced > 0) out += ",\"replaced\":" + std::to_string(replaced);
  out += "}\n";
  return result;
}

}  // namespace velmora_cli
