// NLPE_Cut's modes: the default cut's tokens with their tags, search mode's
// dictionary n-grams, and jieba's full mode.
#include "nlpe/cut_modes.h"

#include <string.h>

#include <vector>

#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"

namespace nlpe {

namespace {

// Tags of tokens that are not dictionary words (jieba.posseg's).
const char kTagNumber[] = "m";
const char kTagLetters[] = "eng";
const char kTagOther[] = "x";

// HS_Word_Sect's tag of a word cut from a run of Chinese characters, and of
// a run of letters and digits (nlpe.h).
constexpr uint16_t kKindWord = 1;
constexpr uint16_t kKindAlnum = 2;

// Per-thread buffers of the modes.
struct Scratch {
  std::vector<uint16_t> codes;   // looked-up forms of a token's or block's characters
  std::vector<uint16_t> key;     // a user tag's key
  std::vector<int32_t> offsets;  // a block's characters: byte offset, one more at its end
  std::vector<int32_t> ends;     // word ends from one position
};

Scratch* threadScratch() {
  static thread_local Scratch scratch;
  return &scratch;
}

bool isWideLetterAt(const unsigned char* p) {
  return p[0] == 0xA3 && ((p[1] >= 0xC1 && p[1] <= 0xDA) || (p[1] >= 0xE1 && p[1] <= 0xFA));
}

// "eng" when p[0..length) holds an ASCII or full-width letter, else "m":
// the tag of a run of letters and digits, or of a number with its unit.
const char* alnumTag(const unsigned char* p, int32_t length) {
  for (int32_t k = 0; k < length;) {
    if (p[k] < 0x80) {
      if ((p[k] | 0x20) >= 'a' && (p[k] | 0x20) <= 'z') return kTagLetters;
      k++;
    } else {
      if (k + 1 < length && isWideLetterAt(p + k)) return kTagLetters;
      k += 2;
    }
  }
  return kTagNumber;
}

// The tag of other text in full mode: full-width letters and digits are
// tagged as their ASCII forms would be, anything else "x".
const char* otherTag(const unsigned char* p, int32_t length) {
  bool digitOrLetter = false;
  for (int32_t k = 0; k < length; k += 2) {
    if (k + 1 >= length || p[k] != 0xA3) return kTagOther;
    const bool digit = p[k + 1] >= 0xB0 && p[k + 1] <= 0xB9;
    if (!digit && !isWideLetterAt(p + k) && p[k + 1] != 0xAE) return kTagOther;
    digitOrLetter |= digit || isWideLetterAt(p + k);
  }
  return digitOrLetter ? alnumTag(p, length) : kTagOther;
}

// Looked-up forms of the `n` double-byte characters at p into s->codes;
// whether folding changed one.
bool lookupCodes(const Dictionary& d, const unsigned char* p, int n, Scratch* s) {
  s->codes.resize(size_t(n));
  bool folded = false;
  for (int k = 0; k < n; k++) {
    const uint16_t c = static_cast<uint16_t>(charIndex(p[2 * k], p[2 * k + 1]));
    s->codes[k] = d.folding ? d.fold[c] : c;
    folded |= s->codes[k] != c;
  }
  return folded;
}

// The tag of the word codes[0..n): the user's, else the dictionary's; a
// number the numeral rule joined is "m", anything else "x".
const char* wordTag(const Dictionary& d, const uint16_t* codes, int n, bool regional, Scratch* s) {
  if (!d.userTags.empty()) {
    s->key.assign(codes, codes + n);
    auto it = d.userTags.find(s->key);
    if (it != d.userTags.end()) return it->second.c_str();
  }
  uint32_t node = findWordNode(d.main, codes, n);
  if (node != 0 && d.mainTags[node] != 0) return d.tagNames[d.mainTags[node]];
  if (regional) {
    node = findWordNode(d.regional, codes, n);
    if (node != 0 && d.regionalTags[node] != 0) return d.tagNames[d.regionalTags[node]];
  }
  if (n < 2) return kTagOther;
  for (int k = 0; k < n; k++) {
    if ((d.charFlags[codes[k]] & (kCharNumeral | kCharUnit)) == 0) return kTagOther;
  }
  return kTagNumber;
}

// Characters as jieba's cut_all sorts them: those its blocks are made of
// (Chinese characters U+4E00..U+9FD5, ASCII letters, digits and + # & . _ % -),
// white space, and the rest.
enum AllClass { kAllBlock, kAllSpace, kAllOther };

AllClass allClass(const unsigned char* p, int* len, bool* chinese) {
  *chinese = false;
  const unsigned char c = p[0];
  if (c < 0x80) {
    *len = 1;
    if (isAsciiAlnum(c) || strchr("+#&._%-", c) != nullptr) return kAllBlock;
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return kAllSpace;
    return kAllOther;
  }
  const CharClass cls = classify(p, len);
  if (cls == kClassWideSpace) return kAllSpace;
  if (cls == kClassChinese) {
    const uint32_t u = unicodeOfGbkIndex(charIndex(p[0], p[1]));
    if (u >= 0x4E00 && u <= 0x9FD5) {
      *chinese = true;
      return kAllBlock;
    }
  }
  return kAllOther;
}

// One block of jieba's cut_all: every word of the DAG, single characters
// no longer word covers, and runs of ASCII letters and digits joined.
void emitAllBlock(const Dictionary& d, const unsigned char* p, int32_t from, int32_t to,
                  int32_t base, Scratch* s, TokenSink* sink) {
  std::vector<int32_t>& off = s->offsets;
  std::vector<uint16_t>& codes = s->codes;
  off.clear();
  codes.clear();
  for (int32_t pos = from; pos < to;) {
    off.push_back(pos);
    int len;
    bool chinese;
    allClass(p + pos, &len, &chinese);
    const uint16_t c = chinese ? static_cast<uint16_t>(charIndex(p[pos], p[pos + 1])) : 0;
    codes.push_back(chinese && d.folding ? d.fold[c] : c);
    pos += len;
  }
  off.push_back(to);
  const int n = static_cast<int>(codes.size());
  auto isChinese = [&](int k) { return off[k + 1] - off[k] == 2; };
  auto isEng = [&](int k) { return off[k + 1] - off[k] == 1 && isAsciiAlnum(p[off[k]]); };
  auto emit = [&](int k, int j) {  // characters k..j, both included
    const char* tag = kTagOther;
    if (sink->withTags) {
      if (isChinese(k)) {
        bool folded = false;
        for (int m = k; m <= j; m++) folded |= codes[m] != charIndex(p[off[m]], p[off[m] + 1]);
        tag = wordTag(d, codes.data() + k, j - k + 1, folded, s);
      } else if (isEng(k)) {
        tag = alnumTag(p + off[k], off[j + 1] - off[k]);
      }
    }
    sink->add(base + off[k], base + off[j + 1], tag);
  };
  int runStart = 0, runEnd = 0;  // the run of Chinese characters around k
  bool runFolded = false;
  int oldJ = -1;
  int engStart = -1, engEnd = -1;  // the pending run of letters and digits
  for (int k = 0; k < n; k++) {
    // The DAG at k: the last character of every word starting there.
    s->ends.clear();
    if (isChinese(k)) {
      if (k >= runEnd) {
        runStart = k;
        runEnd = k;
        runFolded = false;
        while (runEnd < n && isChinese(runEnd)) {
          runFolded |= codes[runEnd] != charIndex(p[off[runEnd]], p[off[runEnd] + 1]);
          runEnd++;
        }
      }
      wordEndsFrom(d, codes.data() + runStart, k - runStart, runEnd - runStart, runFolded,
                   &s->ends);
      for (int32_t& j : s->ends) j += runStart - 1;
    }
    if (s->ends.empty()) s->ends.push_back(k);
    if (engStart >= 0 && !isEng(k)) {
      emit(engStart, engEnd);
      engStart = -1;
    }
    if (s->ends.size() == 1 && k > oldJ) {
      const int j = s->ends[0];
      if (isEng(k)) {
        if (engStart < 0) engStart = k;
        engEnd = j;
      }
      if (engStart < 0) emit(k, j);
      oldJ = j;
    } else {
      for (int32_t j : s->ends) {
        if (j > k) {
          emit(k, j);
          oldJ = j;
        }
      }
    }
  }
  if (engStart >= 0) emit(engStart, engEnd);
}

}  // namespace

void TokenSink::add(int32_t start, int32_t end, const char* tag) {
  if (count < capacity) {
    NLPE_Token& t = tokens[count];
    t.start = start;
    t.end = end;
    memset(t.tag, 0, sizeof t.tag);
    if (withTags) memcpy(t.tag, tag, strnlen(tag, sizeof t.tag - 1));
  }
  count++;
}

void emitCutTokens(const Dictionary& d, const unsigned char* piece, int32_t base,
                   const BaseCut& cut, bool search, TokenSink* sink) {
  Scratch* s = threadScratch();
  int32_t start = 0;
  for (int32_t k = 0; k < cut.count; k++) {
    const int32_t end = cut.ends[k];
    const uint16_t kind = cut.kinds[k];
    const char* tag = kTagOther;
    if (kind == kKindWord && (search || sink->withTags)) {
      const int n = (end - start) / 2;
      const bool folded = lookupCodes(d, piece + start, n, s);
      if (search && n > 2) {
        // jieba's cut_for_search: the word's 2-grams, then its 3-grams, that
        // are words, before the word.
        for (int size = 2; size <= 3 && size < n; size++) {
          for (int i = 0; i + size <= n; i++) {
            const uint16_t* gram = s->codes.data() + i;
            if (!isCutWord(d, gram, size, folded)) continue;
            const char* gramTag = sink->withTags ? wordTag(d, gram, size, folded, s) : "";
            sink->add(base + start + 2 * i, base + start + 2 * (i + size), gramTag);
          }
        }
      }
      if (sink->withTags) {
        if (cut.posTags != nullptr && cut.posTags[k] != kNoPosTag) {
          tag = d.tagNames[cut.posTags[k]];
        } else {
          tag = wordTag(d, s->codes.data(), n, folded, s);
        }
      }
    } else if (kind == kKindAlnum) {
      tag = alnumTag(piece + start, end - start);
    }
    sink->add(base + start, base + end, tag);
    start = end;
  }
}

void emitAllTokens(const Dictionary& d, const unsigned char* piece, int32_t length, int32_t base,
                   Workspace*, TokenSink* sink) {
  Scratch* s = threadScratch();
  const unsigned char* p = piece;
  for (int32_t pos = 0; pos < length;) {
    int len;
    bool chinese;
    const AllClass cls = allClass(p + pos, &len, &chinese);
    int32_t end = pos + len;
    if (cls == kAllBlock) {
      while (end < length && allClass(p + end, &len, &chinese) == kAllBlock) end += len;
      emitAllBlock(d, p, pos, end, base, s, sink);
    } else if (cls == kAllSpace) {
      if (p[pos] == '\r' && pos + 1 < length && p[pos + 1] == '\n') end = pos + 2;  // CR LF
      sink->add(base + pos, base + end, kTagOther);
    } else {
      // Other text runs to the next block or white space, as one token.
      while (end < length && allClass(p + end, &len, &chinese) == kAllOther) end += len;
      sink->add(base + pos, base + end, otherTag(p + pos, end - pos));
    }
    pos = end;
  }
}

}  // namespace nlpe
