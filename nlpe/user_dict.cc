// Parsing user dictionaries and building the user trie layered over the
// main one.
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/gbk_utf8.h"
#include "nlpe/segment.h"
#include "util/text_guess.h"
#include "util/utf8.h"

namespace nlpe {

namespace {

constexpr int kMaxWordChars = 64;  // cutRun relies on this bound
constexpr double kMaxFreq = 1e15;

const char kBom[] = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isDigits(const char* p, const char* end) {
  if (p == end) return false;
  for (; p < end; p++) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

bool isLetters(const char* p, const char* end) {
  if (p == end) return false;
  for (; p < end; p++) {
    if ((*p | 0x20) < 'a' || (*p | 0x20) > 'z') return false;
  }
  return true;
}

// Appends the GBK index of each character of the word p[0..end), or gives
// the reason it cannot be a dictionary word.
bool wordCodes(const char* p, const char* end, bool utf8, std::vector<uint16_t>* codes,
               const char** reason) {
  codes->clear();
  while (p < end) {
    int index;
    if (utf8) {
      uint32_t cp;
      size_t len = util::decodeUtf8(p, end - p, &cp);
      if (len == 0) {
        *reason = "not valid UTF-8";
        return false;
      }
      p += len;
      index = cp < 0x80 ? -2 : gbkIndexOf(cp);
      if (index == -1) {
        *reason = "the word has a character GBK cannot hold";
        return false;
      }
    } else {
      const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
      if (static_cast<unsigned char>(*p) < 0x80) {
        index = -2;
        p++;
      } else if (end - p < 2 || !isLeadByte(u[0]) || !isTrailByte(u[1])) {
        *reason = "not valid GBK";
        return false;
      } else {
        index = charIndex(u[0], u[1]);
        p += 2;
      }
    }
    // Only Chinese characters: anything else cannot occur inside a run of
    // Chinese characters, where the dictionary is consulted.
    if (index < 0 ||
        classifyPair(static_cast<unsigned char>(0x81 + index / 191),
                     static_cast<unsigned char>(0x40 + index % 191)) != kClassChinese) {
      *reason = "the word has characters that are not Chinese characters";
      return false;
    }
    if (codes->size() == kMaxWordChars) {
      *reason = "the word is longer than 64 characters";
      return false;
    }
    codes->push_back(static_cast<uint16_t>(index));
  }
  if (codes->empty()) {
    *reason = "no word";
    return false;
  }
  return true;
}

// Parses one line "word [freq] [tag]" (no line end). False with the
// reason when it holds no usable entry.
bool parseLine(const char* p, const char* end, bool utf8, UserEntry* e, const char** reason) {
  const char* fields[4][2];
  int count = 0;
  while (p < end) {
    while (p < end && isBlank(*p)) p++;
    if (p == end) break;
    const char* start = p;
    while (p < end && !isBlank(*p)) p++;
    if (count == 4) break;
    fields[count][0] = start;
    fields[count][1] = p;
    count++;
  }
  e->freq = -1;
  int next = 1;
  if (next < count && isDigits(fields[next][0], fields[next][1])) {
    double f = 0;
    for (const char* d = fields[next][0]; d < fields[next][1]; d++) {
      f = std::min(f * 10 + (*d - '0'), kMaxFreq);
    }
    e->freq = f;
    next++;
  }
  e->tag.clear();
  if (next < count && isLetters(fields[next][0], fields[next][1])) {
    if (fields[next][1] - fields[next][0] >= static_cast<ptrdiff_t>(kTagSize)) {
      *reason = "the tag is longer than 7 letters";
      return false;
    }
    e->tag.assign(fields[next][0], fields[next][1]);
    next++;
  }
  if (next < count) {
    *reason = next == 1 ? "the frequency is not a whole number" : "unexpected text after the word";
    return false;
  }
  return wordCodes(fields[0][0], fields[0][1], utf8, &e->codes, reason);
}

// log(freq / total), at most 0 so that it never reads as a marker.
float logProbability(double freq, double logTotal) {
  return static_cast<float>(std::min(0.0, log(freq) - logTotal));
}

// Builds t from words (codes -> log probability, or kDeleted).
void buildTrie(const std::map<std::vector<uint16_t>, float>& words, TrieStorage* t) {
  // A pointer-free build: level by level, children grouped per parent.
  struct Pending {
    uint32_t node;
    size_t depth;
    std::map<std::vector<uint16_t>, float>::const_iterator begin, end;
  };
  t->root.assign(kCharCount, 0);
  t->nodes.assign(1, Node{0, 0, 0, kNonWord});
  std::vector<Pending> queue;
  // Node for each distinct first character.
  for (auto it = words.begin(); it != words.end();) {
    auto stop = it;
    while (stop != words.end() && stop->first[0] == it->first[0]) ++stop;
    uint32_t idx = static_cast<uint32_t>(t->nodes.size());
    t->nodes.push_back(Node{0, 0, it->first[0], kNonWord});
    t->root[it->first[0]] = idx;
    queue.push_back(Pending{idx, 1, it, stop});
    it = stop;
  }
  for (size_t q = 0; q < queue.size(); q++) {
    Pending p = queue[q];
    auto it = p.begin;
    if (it->first.size() == p.depth) {  // sorted: the word itself comes first
      t->nodes[p.node].logp = it->second;
      ++it;
    }
    uint32_t first = static_cast<uint32_t>(t->nodes.size());
    uint16_t count = 0;
    while (it != p.end) {
      uint16_t c = it->first[p.depth];
      auto stop = it;
      while (stop != p.end && stop->first[p.depth] == c) ++stop;
      uint32_t idx = static_cast<uint32_t>(t->nodes.size());
      t->nodes.push_back(Node{0, 0, c, kNonWord});
      queue.push_back(Pending{idx, p.depth + 1, it, stop});
      count++;
      it = stop;
    }
    t->nodes[p.node].firstChild = count ? first : 0;
    t->nodes[p.node].childCount = count;
  }
  indexChildren(t);
}

}  // namespace

bool isUtf8Text(const char* text, size_t size) {
  return util::guessEncoding(text, size).encoding == util::TextEncoding::kUtf8;
}

bool isUsableTag(const char* tag) {
  const size_t n = strlen(tag);
  return n < kTagSize && isLetters(tag, tag + n);
}

bool parseUserWord(const char* word, size_t size, bool utf8, double freq, UserEntry* e,
                   const char** reason) {
  if (!wordCodes(word, word + size, utf8, &e->codes, reason)) return false;
  e->freq = std::min(freq, kMaxFreq);
  e->tag.clear();
  return true;
}

int parseUserDictionary(const char* text, size_t size, const char* file, const LineReport& report,
                        std::vector<UserEntry>* entries) {
  const bool utf8 = isUtf8Text(text, size);
  const char* end = text + size;
  const char* p = text;
  if (utf8 && size >= 3 && memcmp(text, kBom, 3) == 0) p += 3;
  int taken = 0;
  for (int32_t line = 1; p < end; line++) {
    const char* eol = static_cast<const char*>(memchr(p, '\n', end - p));
    if (eol == nullptr) eol = end;
    const char* stop = eol;
    if (stop > p && stop[-1] == '\r') stop--;
    const char* q = p;
    while (q < stop && isBlank(*q)) q++;
    if (q < stop) {
      UserEntry e;
      const char* reason = nullptr;
      if (parseLine(q, stop, utf8, &e, &reason)) {
        entries->push_back(std::move(e));
        taken++;
      } else if (report.report != nullptr) {
        report.report(report.context, file, line, reason);
      }
    }
    p = eol + 1;
  }
  return taken;
}

void buildUserTrie(const std::vector<UserEntry>& entries, Dictionary* d) {
  d->user = Trie();
  d->userTables = TrieStorage();
  d->userTags.clear();
  if (entries.empty()) return;
  const double logTotal = -d->unknownLogp;
  // The form each entry is looked up as, and the last entry of each word.
  std::vector<std::vector<uint16_t>> forms(entries.size());
  std::map<std::vector<uint16_t>, size_t> last;
  for (size_t k = 0; k < entries.size(); k++) {
    forms[k] = entries[k].codes;
    if (d->folding) {
      for (uint16_t& c : forms[k]) c = d->fold[c];
    }
    last[forms[k]] = k;
    // A later entry without a tag keeps the word's tag, as in jieba.
    if (!entries[k].tag.empty()) d->userTags[forms[k]] = entries[k].tag;
  }

  // First the words with a frequency.
  std::map<std::vector<uint16_t>, float> words;
  for (const auto& w : last) {
    double freq = entries[w.second].freq;
    if (freq >= 0) words[w.first] = freq > 0 ? logProbability(freq, logTotal) : kDeleted;
  }
  if (!words.empty()) {
    buildTrie(words, &d->userTables);
    d->user = d->userTables.view();
  }

  // Then the rest, with the smallest frequency that keeps each one whole:
  // one more than the probability of its best cut (jieba's suggest_freq).
  bool suggested = false;
  Workspace ws;
  for (const auto& w : last) {
    if (entries[w.second].freq >= 0) continue;
    const uint16_t* codes = w.first.data();
    const int n = static_cast<int>(w.first.size());
    const bool regional = w.first != entries[w.second].codes;
    cutRun(*d, codes, n, regional, &ws);
    double freq = floor(exp(ws.score[0] + logTotal)) + 1;
    float known = lookupWord(d->main, codes, n);
    if (known == kNonWord && regional) known = lookupWord(d->regional, codes, n);
    if (known != kNonWord) freq = std::max(freq, exp(double(known) + logTotal));
    words[w.first] = logProbability(freq, logTotal);
    suggested = true;
  }
  if (suggested) {
    buildTrie(words, &d->userTables);
    d->user = d->userTables.view();
  }
}

}  // namespace nlpe
