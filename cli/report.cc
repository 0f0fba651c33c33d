/*
 * Converts a report returned by the library into a SummaryReport whose spans carry clamped byte
 * offsets alongside GBK character indexes. readReport builds one character index of the text. It
 * then turns either the conclusion extract or the copied sentences into pieces and copies the
 * scored sentences and word lists. It reads keyword fields only when the report's size says they
 * are present.
 */
#include "cli/report.h"

#include <cstddef>

namespace velmora_cli {

namespace {

// The character index of every byte offset of a GBK text, and of its end:
// a lead byte in 0x81..0xFE starts a two-byte character.
std::vector<size_t> characterIndex(const std::string& gbk) {
  // One slot per byte plus one for the end offset, so every offset from 0 to size maps to a
  // character count; for "a" then one two-byte character the index is {0,1,1,2}.
  std::vector<size_t> index(gbk.size() + 1, 0);
  size_t chars = 0;
  for (size_t i = 0; i < gbk.size();) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    // A lead byte that is the text's last byte has no trail byte, so it counts as a one-byte
    // character.
    size_t n = c >= 0x81 && c <= 0xFE && i + 1 < gbk.size() ? 2 : 1;
    for (size_t k = 0; k < n; k++) index[i + k] = chars;
    chars++;
    i += n;
  }
  index[gbk.size()] = chars;
  return index;
}

Span span(const std::vector<size_t>& chars, int32_t start, int32_t end) {
  Span s;
  // chars has one entry more than the text has bytes, so last is the text's length. Both offsets
  // are clamped to 0..last and the end is raised to the start. In a 10-byte text, start 5 and end
  // 3 give the empty span 5..5.
  size_t last = chars.size() - 1;
  s.byteStart = start < 0                           ? 0
                : static_cast<size_t>(start) > last ? last
                                                    : static_cast<size_t>(start);
  s.byteEnd = end < 0 ? 0 : static_cast<size_t>(end) > last ? last : static_cast<size_t>(end);
  if (s.byteEnd < s.byteStart) s.byteEnd = s.byteStart;
  s.start = chars[s.byteStart];
  s.end = chars[s.byteEnd];
  return s;
}

std::vector<TopWord> readWords(const VelmoraWord* words, int32_t count) {
  std::vector<TopWord> out;
  // A null array yields no words whatever the count says, and a count of zero or less yields none.
  for (int32_t i = 0; words != nullptr && i < count; i++) {
    TopWord w;
    w.word.assign(words[i].word, static_cast<size_t>(words[i].length));
    w.count = words[i].count;
    w.spread = words[i].spread;
    out.push_back(w);
  }
  return out;
}

}  // namespace

SummaryReport readReport(const VelmoraReport& report, const std::string& gbk) {
  SummaryReport r;
  std::vector<size_t> chars = characterIndex(gbk);
  r.conclusion = report.path == VELMORA_PATH_CONCLUSION;
  if (r.conclusion && report.summaryLength > 0) {
    // The extract runs to the end of the text; line breaks after its last
    // character are not part of it.
    int32_t end = report.extractEnd;
    while (end > report.extractStart && end <= static_cast<int32_t>(gbk.size()) &&
           (gbk[static_cast<size_t>(end) - 1] == '\n' || gbk[static_cast<size_t>(end) - 1] == '\r'))
      end--;
    r.pieces.push_back(span(chars, report.extractStart, end));
  }
  for (int32_t i = 0; report.sentences != nullptr && i < report.sentenceCount; i++) {
    const VelmoraSentence& s = report.sentences[i];
    ScoredSentence out;
    out.span = span(chars, s.start, s.end);
    out.score = s.score;
    out.picked = s.picked != 0;
    out.copied = s.copied != 0;
    // With a conclusion the extract is the only piece; copied sentences are still listed but add
    // no pieces.
    if (out.copied && !r.conclusion) r.pieces.push_back(out.span);
    r.sentences.push_back(out);
  }
  r.words = readWords(report.countWords, report.countWordCount);
  r.widest = readWords(report.spreadWords, report.spreadWordCount);
  // A library older than the header has no keyword fields.
  if (static_cast<size_t>(report.size) < offsetof(VelmoraReport, keywordState) + sizeof(int32_t))
    return r;
  r.keywordState = report.keywordState;
  for (int32_t i = 0; report.keywords != nullptr && i < report.keywordCount; i++) {
    Keyword k;
    k.word.assign(report.keywords[i].word, static_cast<size_t>(report.keywords[i].length));
    k.weight = report.keywords[i].weight;
    r.keywords.push_back(k);
  }
  return r;
}

}  // namespace velmora_cli
