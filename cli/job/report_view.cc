#include "cli/job/report_view.h"

#include <cstddef>

namespace velmora_cli {

namespace {

// Character indexes of byte offsets of a GBK text, where a lead byte in
// 0x81..0xFE starts a two-byte character. The offsets a report asks for
// mostly come in document order, so the count goes on from the last one
// asked, and starts over only for an offset before it.
class CharacterCounter {
 public:
  explicit CharacterCounter(const std::string& gbk) : gbk_(gbk) {}

  // The index of the character holding byte `offset` (at most the text's
  // size, which gives the number of characters).
  size_t at(size_t offset) {
    if (offset < byte_) byte_ = chars_ = 0;
    for (;;) {
      size_t next = byte_ + characterLength(byte_);
      if (next > offset || byte_ == gbk_.size()) return chars_;
      byte_ = next;
      chars_++;
    }
  }

 private:
  size_t characterLength(size_t i) const {
    if (i == gbk_.size()) return 1;  // past the end: the text's end itself
    unsigned char c = static_cast<unsigned char>(gbk_[i]);
    return c >= 0x81 && c <= 0xFE && i + 1 < gbk_.size() ? 2 : 1;
  }

  const std::string& gbk_;
  size_t byte_ = 0;  // the first byte of character chars_
  size_t chars_ = 0;
};

Span span(CharacterCounter* chars, size_t size, int32_t start, int32_t end) {
  Span s;
  s.byteStart = start < 0                           ? 0
                : static_cast<size_t>(start) > size ? size
                                                    : static_cast<size_t>(start);
  s.byteEnd = end < 0 ? 0 : static_cast<size_t>(end) > size ? size : static_cast<size_t>(end);
  if (s.byteEnd < s.byteStart) s.byteEnd = s.byteStart;
  s.start = chars->at(s.byteStart);
  s.end = chars->at(s.byteEnd);
  return s;
}

std::vector<TopWord> readWords(const VelmoraWord* words, int32_t count) {
  std::vector<TopWord> out;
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

ReportView readReport(const VelmoraReport& report, const std::string& gbk) {
  ReportView r;
  CharacterCounter chars(gbk);
  r.path = report.path;
  r.conclusion = report.path == VELMORA_PATH_CONCLUSION;
  if (r.conclusion && report.summaryLength > 0) {
    // The extract runs to the end of the text; line breaks after its last
    // character are not part of it.
    int32_t end = report.extractEnd;
    while (end > report.extractStart && end <= static_cast<int32_t>(gbk.size()) &&
           (gbk[static_cast<size_t>(end) - 1] == '\n' || gbk[static_cast<size_t>(end) - 1] == '\r'))
      end--;
    r.pieces.push_back(span(&chars, gbk.size(), report.extractStart, end));
  }
  for (int32_t i = 0; report.sentences != nullptr && i < report.sentenceCount; i++) {
    const VelmoraSentence& s = report.sentences[i];
    ScoredSentence out;
    out.span = span(&chars, gbk.size(), s.start, s.end);
    out.score = s.score;
    out.picked = s.picked != 0;
    out.copied = s.copied != 0;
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
    ReportKeyword k;
    k.word.assign(report.keywords[i].word, static_cast<size_t>(report.keywords[i].length));
    k.weight = report.keywords[i].weight;
    r.keywords.push_back(k);
  }
  return r;
}

}  // namespace velmora_cli
