// The reader's cut: one walk over the GBK characters, ending a piece at an
// end mark (with the marks and closers right after it) or at a break, then
// trimming it, dropping it when it holds marks and spaces alone, and
// cutting it when it is too long to copy.
#include "summary/reader_sentences.h"

#include <cstring>

namespace velmora {

namespace {

// Two-byte marks that always end a sentence: 。！？…
const char kEndMarks[][3] = {"\xA1\xA3", "\xA3\xA1", "\xA3\xBF", "\xA1\xAD"};
// Full-width full stop ．: ends a sentence unless it stands between digits.
const char kWideDot[] = "\xA3\xAE";
// Closing quotes and brackets that stay with the end mark before them:
// ” ’ 」 』 ） 】 》 〉 ］ 〕 ｝
const char kClosers[][3] = {"\xA1\xB1", "\xA1\xAF", "\xA1\xB9", "\xA1\xBB", "\xA3\xA9", "\xA1\xBF",
                            "\xA1\xB7", "\xA1\xB5", "\xA3\xDD", "\xA1\xB3", "\xA3\xFD"};
// Marks after which a run that is too long may be cut: ， ； ： 、
const char kClauseMarks[][3] = {"\xA3\xAC", "\xA3\xBB", "\xA3\xBA", "\xA1\xA2"};
// The ideographic space; two in a row indent a paragraph.
const char kWideSpace[] = "\xA1\xA1";

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

class Cutter {
 public:
  Cutter(const char* text, int32_t length, ReaderSpan* spans, int32_t capacity)
      : text_(text), length_(length), spans_(spans), capacity_(capacity) {}

  int32_t run() {
    int32_t pieceStart = 0;
    int32_t i = 0;
    while (i < length_ && count_ < capacity_) {
      if (isBreak(i)) {
        emit(pieceStart, i, false);
        while (i < length_ && (isBreak(i) || isSpace(i))) i += charLength(i);
        if (lineHasPiece_) line_++;
        lineHasPiece_ = false;
        pieceStart = i;
        continue;
      }
      if (isEndMark(i)) {
        int32_t end = i + charLength(i);
        while (end < length_ && (continuesEnd(end) || isCloser(end))) end += charLength(end);
        emit(pieceStart, end, true);
        pieceStart = i = end;
        continue;
      }
      i += charLength(i);
    }
    if (count_ < capacity_) emit(pieceStart, i < length_ ? i : length_, false);
    // Short lines alone: they are what the document says.
    bool anySentence = false;
    for (int32_t s = 0; s < count_; s++) anySentence = anySentence || !spans_[s].heading;
    if (!anySentence) {
      for (int32_t s = 0; s < count_; s++) spans_[s].heading = false;
    }
    return count_;
  }

 private:
  unsigned char at(int32_t i) const { return static_cast<unsigned char>(text_[i]); }

  // Two bytes for a lead byte with a trail byte after it, else one.
  int32_t charLength(int32_t i) const {
    if (at(i) < 0x81 || at(i) > 0xFE || i + 1 >= length_) return 1;
    unsigned char trail = at(i + 1);
    return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
  }
  bool is(int32_t i, const char* mark) const {
    return i + 1 < length_ && charLength(i) == 2 && std::memcmp(text_ + i, mark, 2) == 0;
  }
  template <size_t N>
  bool isAny(int32_t i, const char (&marks)[N][3]) const {
    for (const char* mark : marks) {
      if (is(i, mark)) return true;
    }
    return false;
  }
  // A digit, ASCII or full-width, ending right before byte i.
  bool digitBefore(int32_t i) const {
    if (i >= 1 && at(i - 1) >= '0' && at(i - 1) <= '9') return true;
    return i >= 2 && at(i - 2) == 0xA3 && at(i - 1) >= 0xB0 && at(i - 1) <= 0xB9;
  }
  bool digitAt(int32_t i) const {
    if (i >= length_) return false;
    if (at(i) >= '0' && at(i) <= '9') return true;
    return charLength(i) == 2 && at(i) == 0xA3 && at(i + 1) >= 0xB0 && at(i + 1) <= 0xB9;
  }
  // A two-byte character right before byte i.
  bool wideBefore(int32_t i) const { return i >= 2 && charLength(i - 2) == 2; }

  bool isSpace(int32_t i) const {
    char c = text_[i];
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || is(i, kWideSpace);
  }
  // A line break, or the two ideographic spaces that indent a paragraph.
  bool isBreak(int32_t i) const {
    return text_[i] == '\r' || text_[i] == '\n' || (is(i, kWideSpace) && is(i + 2, kWideSpace));
  }
  bool isEndMark(int32_t i) const {
    if (isAny(i, kEndMarks)) return true;
    if (is(i, kWideDot)) return !(digitBefore(i) && digitAt(i + 2));
    char c = text_[i];
    // ASCII marks end a sentence where they cannot be part of a number, a
    // name or an address: "!" and "?" not right before a letter or digit,
    // "." only after a Chinese character.
    if (c == '!' || c == '?') return i + 1 >= length_ || !isAsciiAlnum(at(i + 1));
    if (c == '.') return wideBefore(i) && (i + 1 >= length_ || !isAsciiAlnum(at(i + 1)));
    return false;
  }
  // Marks that go on an end mark's run: "？！", "……", "!!", "...".
  bool continuesEnd(int32_t i) const {
    if (isAny(i, kEndMarks) || is(i, kWideDot)) return true;
    char c = text_[i];
    return c == '!' || c == '?' || (c == '.' && !digitAt(i + 1));
  }
  bool isCloser(int32_t i) const {
    if (isAny(i, kClosers)) return true;
    char c = text_[i];
    return c == ')' || c == ']' || c == '}' || c == '"' || c == '\'';
  }
  // Letters, digits, Chinese characters: anything but a space or a mark.
  bool isContent(int32_t i) const {
    unsigned char c = at(i);
    if (charLength(i) == 1) return isAsciiAlnum(c) || c >= 0x80;
    // Rows A1 and A9 are punctuation and box drawing; row A3 is the
    // full-width ASCII forms, of which only the letters and digits count.
    if (c == 0xA1 || c == 0xA9) return false;
    if (c == 0xA3) {
      unsigned char t = at(i + 1);
      return (t >= 0xB0 && t <= 0xB9) || (t >= 0xC1 && t <= 0xDA) || (t >= 0xE1 && t <= 0xFA);
    }
    return true;
  }

  // Adds [start, end) trimmed, when it holds content, cut into pieces that
  // can be copied.
  void emit(int32_t start, int32_t end, bool terminated) {
    int32_t last = -1;  // the start of the last character that is no space
    bool content = false;
    for (int32_t i = start; i < end; i += charLength(i)) {
      if (last < 0 && isSpace(i)) {
        start = i + charLength(i);
        continue;
      }
      if (!isSpace(i)) last = i;
      content = content || isContent(i);
    }
    if (!content) return;
    end = last + charLength(last);
    bool heading = !terminated && !lineHasPiece_ && end - start <= kMaxHeadingLength;
    while (end - start > kMaxReaderSentence && count_ < capacity_) {
      int32_t cut = cutPoint(start);
      add(start, cut, false);
      start = cut;
      while (start < end && isSpace(start)) start += charLength(start);
    }
    if (count_ < capacity_) add(start, end, heading);
  }

  // Where a run from `start` longer than kMaxReaderSentence is cut: after
  // its last clause mark within the limit, else after its last space, else
  // after its last whole character.
  int32_t cutPoint(int32_t start) const {
    int32_t clause = -1, space = -1, boundary = start;
    for (int32_t i = start; i < length_;) {
      int32_t next = i + charLength(i);
      if (next - start > kMaxReaderSentence) break;
      if (isAny(i, kClauseMarks) || text_[i] == ',' || text_[i] == ';' || text_[i] == ':')
        clause = next;
      if (isSpace(i) && i > start) space = i;
      boundary = next;
      i = next;
    }
    if (clause > start) return clause;
    if (space > start) return space;
    return boundary > start ? boundary : start + 1;
  }

  void add(int32_t start, int32_t end, bool heading) {
    // A piece cut for length may end in spaces.
    while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) end--;
    ReaderSpan& span = spans_[count_++];
    span.start = start;
    span.end = end;
    span.line = line_;
    span.heading = heading;
    span.opensLine = !lineHasPiece_;
    lineHasPiece_ = true;
  }

  const char* text_;
  int32_t length_;
  ReaderSpan* spans_;
  int32_t capacity_;
  int32_t count_ = 0;
  int32_t line_ = 0;
  bool lineHasPiece_ = false;
};

}  // namespace

int32_t cutReaderSentences(const char* text, int32_t length, ReaderSpan* spans, int32_t capacity) {
  if (text == nullptr || length <= 0 || spans == nullptr || capacity <= 0) return 0;
  return Cutter(text, length, spans, capacity).run();
}

}  // namespace velmora
