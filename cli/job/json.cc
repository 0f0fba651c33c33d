/*
 * Parses one JSON text into a JsonValue tree and writes trees back out as compact JSON. parseJson
 * checks that the whole input is UTF-8 before the recursive-descent Parser walks it once, left to
 * right, through a single byte position. Numbers are kept as their source text, and object members
 * keep their order and any duplicates. find reads members from the back. On output, writeJson
 * recurses over the tree and sends every string through writeJsonString, which escapes it and
 * swaps stray non-UTF-8 bytes so the result stays valid UTF-8.
 */
#include "cli/job/json.h"

#include <algorithm>
#include <cstdio>

#include "cli/job/encodings.h"
#include "util/utf8.h"

namespace velmora_cli {

namespace {

// Checked against the depth of the value being parsed, where the top value is depth 0. An array at
// depth 64 is still accepted, but any item inside it (depth 65) is refused, even a scalar.
const int kMaxDepth = 64;

// Holds a reference to the input, so the input must outlive the parser. pos_ only moves forward,
// and error_ keeps the first reason given.
class Parser {
 public:
  explicit Parser(const std::string& input) : s_(input) {}

  bool parse(JsonValue* value, std::string* error) {
    bool ok = parseValue(value, 0);
    if (ok) {
      space();
      if (pos_ != s_.size()) ok = fail("unexpected text after the value");
    }
    if (!ok) *error = error_ + " at byte " + std::to_string(pos_);
    return ok;
  }

 private:
  // Failures return false up the call chain without calling fail again, so the innermost reason is
  // the one reported.
  bool fail(const char* message) {
    if (error_.empty()) error_ = message;
    return false;
  }
  void space() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      pos_++;
  }
  // compare clips at the end of the input, so "tru" at the end fails instead of reading past it.
  bool parseLiteral(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(pos_, n, word) != 0) return fail("invalid literal");
    pos_ += n;
    return true;
  }

  // Any byte that starts no other kind of value falls through to parseNumber. There it fails with
  // "invalid value", so "[1,]" and a stray "x" both end up there.
  bool parseValue(JsonValue* v, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    space();
    if (pos_ >= s_.size()) return fail("unexpected end of input");
    char c = s_[pos_];
    if (c == '{') return parseObject(v, depth);
    if (c == '[') return parseArray(v, depth);
    if (c == '"') {
      v->type = JsonValue::kString;
      return parseString(&v->text);
    }
    if (c == 't' || c == 'f') {
      v->type = JsonValue::kBool;
      v->boolean = c == 't';
      return parseLiteral(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      v->type = JsonValue::kNull;
      return parseLiteral("null");
    }
    return parseNumber(v);
  }

  bool digits() {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') pos_++;
    return pos_ > start;
  }

  // Only the syntax is checked; nothing is converted. A leading 0 takes one digit, so "01" parses
  // as 0 followed by unexpected text, and a lone "-" fails as an invalid value.
  bool parseNumber(JsonValue* v) {
    size_t start = pos_;
    if (s_[pos_] == '-') pos_++;
    if (pos_ < s_.size() && s_[pos_] == '0') {
      pos_++;
    } else if (!digits()) {
      return fail("invalid value");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      pos_++;
      if (!digits()) return fail("invalid number");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      pos_++;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) pos_++;
      if (!digits()) return fail("invalid number");
    }
    v->type = JsonValue::kNumber;
    v->text = s_.substr(start, pos_ - start);
    return true;
  }

  // Reads exactly four hex digits, in either case, most significant first. For example, "00e9"
  // gives 0*4096 + 0*256 + 14*16 + 9 = 233.
  bool hex4(unsigned* code) {
    if (pos_ + 4 > s_.size()) return fail("invalid \\u escape");
    *code = 0;
    for (int i = 0; i < 4; i++) {
      char c = s_[pos_++];
      unsigned d;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return fail("invalid \\u escape");
      }
      *code = *code * 16 + d;
    }
    return true;
  }

  // Plain bytes are not copied one at a time. run marks the start of the current unescaped
  // stretch, which is appended in one piece when an escape or the closing quote is reached.
  bool parseString(std::string* out) {
    pos_++;  // opening quote
    size_t run = pos_;
    for (;;) {
      if (pos_ >= s_.size()) return fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20) return fail("control character in string");
      if (c != '\\') {
        pos_++;
        continue;
      }
      out->append(s_, run, pos_ - run);
      pos_++;
      if (pos_ >= s_.size()) return fail("unterminated string");
      char e = s_[pos_++];
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          unsigned code;
          if (!hex4(&code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            if (s_.compare(pos_, 2, "\\u") != 0) return fail("unpaired surrogate");
            pos_ += 2;
            if (!hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return fail("unpaired surrogate");
          }
          util::appendUtf8(code, out);
          break;
        }
        default:
          return fail("invalid escape");
      }
      run = pos_;
    }
    out->append(s_, run, pos_ - run);
    pos_++;  // closing quote
    return true;
  }

  // Each item is added before it is parsed, so it is built in place in the vector.
  bool parseArray(JsonValue* v, int depth) {
    v->type = JsonValue::kArray;
    pos_++;
    space();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      pos_++;
      return true;
    }
    for (;;) {
      v->items.emplace_back();
      if (!parseValue(&v->items.back(), depth + 1)) return false;
      space();
      if (pos_ >= s_.size()) return fail("unterminated array");
      char c = s_[pos_++];
      if (c == ']') return true;
      if (c != ',') return fail("expected ',' or ']'");
    }
  }

  bool parseObject(JsonValue* v, int depth) {
    v->type = JsonValue::kObject;
    pos_++;
    space();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      pos_++;
      return true;
    }
    // The loop starts with white space because a comma may be followed by spaces before the next
    // name.
    for (;;) {
      space();
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
      v->members.emplace_back();
      if (!parseString(&v->members.back().first)) return false;
      space();
      if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected ':'");
      pos_++;
      if (!parseValue(&v->members.back().second, depth + 1)) return false;
      space();
      if (pos_ >= s_.size()) return fail("unterminated object");
      char c = s_[pos_++];
      if (c == '}') return true;
      if (c != ',') return fail("expected ',' or '}'");
    }
  }

  const std::string& s_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue* JsonValue::find(const std::string& key) const {
  // The scan runs from the back, so the first match found is the last member with that name.
  for (size_t i = members.size(); i-- > 0;) {
    if (members[i].first == key) return &members[i].second;
  }
  return nullptr;
}

bool parseJson(const std::string& input, JsonValue* value, std::string* error) {
  *value = JsonValue();
  // Checked whole, so the offset is the bad byte's; escapes decode to
  // valid UTF-8 (lone surrogates are refused), so strings stay valid.
  size_t bad = 0;
  if (!isUtf8(input.data(), input.size(), &bad)) {
    *error = "not valid UTF-8 at byte " + std::to_string(bad);
    return false;
  }
  return Parser(input).parse(value, error);
}

void writeJsonString(const std::string& s, std::string* out) {
  *out += '"';
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      // A valid sequence is copied whole; each byte that starts none is
      // written as U+FFFD, so the output stays UTF-8 whatever came in.
      uint32_t code = 0;
      size_t length = util::decodeUtf8(s.data() + i, s.size() - i, &code);
      if (length > 0) {
        out->append(s, i, length);
        // The loop's own increment adds the last 1, so a 3-byte character advances i by exactly 3.
        i += length - 1;
      } else {
        *out += "\xEF\xBF\xBD";
      }
      continue;
    }
    if (c == '"') {
      *out += "\\\"";
    } else if (c == '\\') {
      *out += "\\\\";
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\r') {
      *out += "\\r";
    } else if (c == '\t') {
      *out += "\\t";
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof(escape), "\\u%04x", u);
      *out += escape;
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// A number is written as the text it was parsed from, so "1.50" comes out as "1.50". Members are
// written in stored order, duplicates included.
void writeJson(const JsonValue& value, std::string* out) {
  switch (value.type) {
    case JsonValue::kNull:
      *out += "null";
      break;
    case JsonValue::kBool:
      *out += value.boolean ? "true" : "false";
      break;
    case JsonValue::kNumber:
      *out += value.text;
      break;
    case JsonValue::kString:
      writeJsonString(value.text, out);
      break;
    case JsonValue::kArray:
      *out += '[';
      for (size_t i = 0; i < value.items.size(); i++) {
        if (i > 0) *out += ',';
        writeJson(value.items[i], out);
      }
      *out += ']';
      break;
    case JsonValue::kObject:
      *out += '{';
      for (size_t i = 0; i < value.members.size(); i++) {
        if (i > 0) *out += ',';
        writeJsonString(value.members[i].first, out);
        *out += ':';
        writeJson(value.members[i].second, out);
      }
      *out += '}';
      break;
  }
}

}  // namespace velmora_cli
