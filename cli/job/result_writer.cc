/*
 * Builds what the command writes for one document: plain text for a terminal or file, or one JSON
 * object per line. Every JSON object starts with openObject, which writes the id or file, and ends
 * with closeObject, which writes the version and a newline. Text the library gives in GBK is
 * converted to UTF-8 for JSON and to the output encoding for plain text. The byte spans in the
 * report place the summary's pieces in the original document.
 */
#include "cli/job/result_writer.h"

#include <cmath>
#include <cstdio>

#include "cli/job/encodings.h"
#include "cli/job/json.h"
#include "cli/system/note.h"

namespace velmora_cli {

// Assigns instead of appending, so anything already in out is discarded. A JSONL line without an
// id still gets "id":null, keeping every JSONL object the same shape.
void openObject(const Document& doc, const Settings& s, std::string* out) {
  *out = "{";
  if (doc.hasId) {
    *out += "\"id\":";
    // The id is written back as the JSON value it was read as, whatever its type.
    writeJson(doc.id, out);
  } else if (!s.jsonl) {
    *out += "\"file\":";
    writeJsonString(doc.name, out);
  } else {
    *out += "\"id\":null";
  }
}

void closeObject(std::string* out) {
  *out += ",\"version\":" + std::to_string(kJsonSchemaVersion) + "}\n";
}

const char* emptyReasonName(int32_t reason) {
  // By code, as include/velmora.h numbers them.
  static const char* const kNames[] = {
      "none",          "no_sentence",   "capacity", "percent",        "zero_size", "too_long",
      "out_of_memory", "keywords_only", "refused",  "few_full_stops", "no_text",
  };
  const int32_t count = static_cast<int32_t>(sizeof(kNames) / sizeof(kNames[0]));
  // A negative code, or one at or past the table's 11 entries, gives "unknown". For example, code
  // 9 gives "few_full_stops".
  return reason >= 0 && reason < count ? kNames[reason] : "unknown";
}

// Marked as a refusal; hostFailure in run_job.cc changes the kind to kFault for failures the
// document did not cause. Without JSON output, only the standard-error message is filled.
Outcome failedResult(const Document& doc, const std::string& why, const Settings& s) {
  Outcome r;
  r.kind = Outcome::kRefused;
  r.message = noteLine(doc.name + ": " + why);
  if (s.json || s.jsonl) {
    std::string& out = r.output;
    if (s.jsonl) {
      // The line may have no readable id: "source" still tells which it was.
      openObject(doc, s, &out);
      out += ",\"source\":";
    } else {
      // Under --json this object names the file and writes no id, even when the document has one.
      out = "{\"file\":";
    }
    writeJsonString(doc.name, &out);
    out += ",\"error\":";
    writeJsonString(why, &out);
    closeObject(&out);
  }
  return r;
}

std::string plainSummary(const Document& doc, const Settings& s, const std::string& gbk,
                         const std::string& converted, const ReportView& report) {
  std::string out;
  if (s.headers) out = "==> " + doc.name + " <==\n";
  size_t bad = 0;
  // Rebuilds the whole document, placing each piece between marks. This relies on the pieces being
  // in document order and not overlapping. For "AB.CD." with one piece at bytes [3,6), the result
  // is "AB.[[CD.]]\n".
  if (s.highlight) {
    // Marks are ASCII, the same bytes in GBK and in every output encoding.
    const char* open = s.color ? "\x1b[1;32m" : "[[";
    const char* close = s.color ? "\x1b[0m" : "]]";
    std::string marked;
    size_t at = 0;
    for (const Span& piece : report.pieces) {
      marked += gbk.substr(at, piece.byteStart - at) + open +
                gbk.substr(piece.byteStart, piece.byteEnd - piece.byteStart) + close;
      at = piece.byteEnd;
    }
    marked += gbk.substr(at);
    // A newline is added only when the document did not already end in one.
    if (marked.empty() || marked.back() != '\n') marked += '\n';
    return out + fromGbk(marked, s.outputEncoding, &bad);
  }
  // Line breaks inside a piece are dropped so each piece fits on one output line. With no pieces,
  // the code falls back to the converted summary.
  if (s.sentenceLines && !report.pieces.empty()) {
    for (const Span& piece : report.pieces) {
      std::string line;
      for (size_t i = piece.byteStart; i < piece.byteEnd; i++) {
        if (gbk[i] != '\r' && gbk[i] != '\n') line += gbk[i];
      }
      out += fromGbk(line, s.outputEncoding, &bad) + "\n";
    }
    return out;
  }
  return out + converted + "\n";
}

namespace {

// JSON has no NaN or infinity, so those become null. %.17g keeps enough digits for the double to
// read back exactly; for example, 0.1 is written as 0.10000000000000001.
void writeNumber(double value, std::string* out) {
  if (!std::isfinite(value)) {
    *out += "null";
    return;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  *out += text;
}

// These are character offsets, not bytes.
void writeSpan(const Span& span, std::string* out) {
  *out += "[" + std::to_string(span.start) + "," + std::to_string(span.end) + "]";
}

void writeWords(const std::vector<TopWord>& words, std::string* out) {
  *out += '[';
  for (size_t i = 0; i < words.size(); i++) {
    if (i > 0) *out += ',';
    size_t bad = 0;
    *out += "{\"word\":";
    // The output encoding is not used here, because JSON strings are always UTF-8.
    writeJsonString(fromGbk(words[i].word, Encoding::kUtf8, &bad), out);
    *out += ",\"count\":" + std::to_string(words[i].count) + ",\"spread\":";
    writeNumber(words[i].spread, out);
    *out += '}';
  }
  *out += ']';
}

}  // namespace

std::string keywordsOutput(const Document& doc, const Settings& s, const ReportView& report,
                           size_t replaced) {
  std::string out;
  size_t bad = 0;
  if (!s.json && !s.jsonl) {
    if (s.headers) out = "==> " + doc.name + " <==\n";
    for (const ReportKeyword& k : report.keywords)
      out += fromGbk(k.word, s.outputEncoding, &bad) + "\n";
    return out;
  }
  openObject(doc, s, &out);
  out += ",\"keywords\":[";
  for (size_t i = 0; i < report.keywords.size(); i++) {
    if (i > 0) out += ',';
    out += "{\"word\":";
    writeJsonString(fromGbk(report.keywords[i].word, Encoding::kUtf8, &bad), &out);
    out += ",\"weight\":";
    writeNumber(report.keywords[i].weight, &out);
    out += '}';
  }
  out += ']';
  // The field appears only when characters were actually replaced.
  if (replaced > 0) out += ",\"replaced\":" + std::to_string(replaced);
  closeObject(&out);
  return out;
}

std::string jsonSummary(const Document& doc, const Settings& s, const std::string& converted,
                        int32_t bytes, const ReportView& report, size_t replaced,
                        const EmptyNote& empty) {
  std::string out;
  openObject(doc, s, &out);
  out += ",\"summary\":";
  writeJsonString(converted, &out);
  // This is the GBK length the library returned, not the length of the converted text.
  out += ",\"bytes\":" + std::to_string(bytes);
  out += std::string(",\"conclusion\":") + (report.conclusion ? "true" : "false");
  // With --explain, "sentences" lists every scored sentence instead.
  if (!report.conclusion && !s.explain)
    out += ",\"sentences\":" + std::to_string(report.pieces.size());
  // An empty summary has no pieces to place.
  if (!report.pieces.empty()) {
    out += ",\"offsets\":[";
    for (size_t i = 0; i < report.pieces.size(); i++) {
      if (i > 0) out += ',';
      writeSpan(report.pieces[i], &out);
    }
    out += "]";
  }
  if (replaced > 0) out += ",\"replaced\":" + std::to_string(replaced);
  // An empty note means the summary is not empty, so these fields appear only for an empty
  // summary. Which of them appear depends on the reason.
  if (!empty.note.empty()) {
    out += ",\"note\":";
    writeJsonString(empty.note, &out);
    out += std::string(",\"empty_reason\":\"") + emptyReasonName(empty.reason) + "\"";
    if (!empty.hintFields.empty()) out += ",\"hint\":{" + empty.hintFields + "}";
  }
  if (s.explain) {
    // The conclusion path wins; any path other than the reader path is reported as "sentences".
    out += std::string(",\"path\":") + (report.conclusion                    ? "\"conclusion\""
                                        : report.path == VELMORA_PATH_READER ? "\"reader\""
                                                                             : "\"sentences\"");
    out += ",\"sentences\":[";
    for (size_t i = 0; i < report.sentences.size(); i++) {
      const ScoredSentence& sentence = report.sentences[i];
      if (i > 0) out += ',';
      out += "{\"start\":" + std::to_string(sentence.span.start) +
             ",\"end\":" + std::to_string(sentence.span.end) + ",\"score\":";
      writeNumber(sentence.score, &out);
      out += std::string(",\"picked\":") + (sentence.picked ? "true" : "false");
      out += std::string(",\"copied\":") + (sentence.copied ? "true" : "false") + "}";
    }
    out += "],\"words\":";
    writeWords(report.words, &out);
    out += ",\"widest\":";
    writeWords(report.widest, &out);
  }
  closeObject(&out);
  return out;
}

}  // namespace velmora_cli
