/*
 * Turns parsed Options into the settings of the job, the segmenter and the service, mostly by
 * copying fields one to one. loadSettings builds on settingsOf and adds the structured data:
 * --struct arguments first, then each struct file's lines in order, each converted to GBK and kept
 * with its weight. Only loading structs can fail, and each failure is written through note()
 * before false is returned.
 */
#include "cli/settings_from_options.h"

#include <string>
#include <utility>
#include <vector>

#include "cli/job/encodings.h"
#include "cli/job/structured_data.h"
#include "cli/system/host.h"
#include "cli/system/note.h"

namespace velmora_cli {

namespace {

// The structured data of --struct and --struct-file, as GBK.
bool loadStructs(const Options& o, bool notes, std::vector<GbkStruct>* out) {
  // Each struct text paired with the encoding it is read in; conversion happens only after every
  // file is read, so a file that fails leaves *out untouched.
  std::vector<std::pair<StructText, Encoding>> texts;
  // Arguments are bytes in the terminal's encoding, except where they
  // arrive as UTF-16 and were turned into UTF-8.
  Encoding arguments = argumentsAreUtf8() ? Encoding::kUtf8 : o.inputEncoding;
  for (const StructText& t : o.structs) texts.push_back({t, arguments});
  for (const std::string& file : o.structFiles) {
    std::string body, error, whole;
    if (!readWholeFile(file, &body, &error)) {
      note(file + ": cannot read the struct file: " + error);
      return false;
    }
    // Decided on the whole file, never line by line: a short GBK keyword is
    // often well-formed UTF-8.
    size_t replaced = 0;
    Encoding used;
    // The converted body is thrown away: only `used`, the encoding chosen for the whole file, is
    // kept, and each parsed line is then converted in that encoding.
    if (!toGbk(body, o.inputEncoding, &whole, &replaced, &used, &error)) {
      note(file + ": " + error);
      return false;
    }
    std::vector<StructText> lines;
    if (!parseStructFile(file, body, &lines, &error)) {
      note(error);
      return false;
    }
    for (const StructText& t : lines) texts.push_back({t, used});
  }
  // A text that fails to convert stops the loop, leaving the texts before it in *out.
  for (const auto& t : texts) {
    GbkStruct s;
    size_t replaced = 0;
    Encoding used;
    std::string error;
    if (!toGbk(t.first.text, t.second, &s.text, &replaced, &used, &error)) {
      note(t.first.origin + ": " + error);
      return false;
    }
    // The replacement count is per text, so each argument or struct line with replacements gets
    // its own note.
    if (notes && replaced > 0)
      note(t.first.origin + ": " + std::to_string(replaced) +
           " characters that GBK cannot hold were replaced by \"〓\"");
    s.weight = t.first.weight;
    out->push_back(s);
  }
  return true;
}

}  // namespace

Settings settingsOf(const Options& o) {
  Settings s;
  s.size = o.size;
  s.asPercent = o.asPercent;
  s.capacity = o.capacity;
  // Without the reader option the mode is always exact.
  s.mode = o.readerMode ? VELMORA_MODE_READER : VELMORA_MODE_EXACT;
  s.inputEncoding = o.inputEncoding;
  s.outputEncoding = o.outputEncoding;
  s.json = o.json;
  s.jsonl = o.jsonl;
  s.field = o.field;
  s.explain = o.explain;
  s.highlight = o.highlight;
  s.color = o.color;
  s.sentenceLines = o.sentenceLines;
  // A keyword count is passed only for the keywords command; for any other command it is 0,
  // whatever -k held.
  s.keywords = o.command == Command::kKeywords ? o.keywords : 0;
  s.keywordMethod = o.textRank ? VELMORA_KEYWORDS_TEXTRANK : VELMORA_KEYWORDS_TFIDF;
  s.allowTags = o.allowPos;
  return s;
}

bool loadSettings(const Options& o, bool notes, Settings* settings) {
  *settings = settingsOf(o);
  return loadStructs(o, notes, &settings->structs);
}

SegmenterSettings segmenterSettingsOf(const Options& o) {
  SegmenterSettings s;
  s.hmm = o.hmm;
  s.userDicts = o.userDicts;
  return s;
}

ServeSettings serveSettingsOf(const Options& o) {
  ServeSettings s;
  s.host = o.host;
  s.port = o.port;
  s.jobs = o.jobs;
  s.queueLimit = o.queueLimit;
  s.bodyLimit = o.bodyLimit;
  s.timeout = o.timeout;
  s.accessLog = o.accessLog;
  return s;
}

}  // namespace velmora_cli
