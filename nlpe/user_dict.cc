// Parsing user.dict and building the user trie layered over the main one.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/segment.h"

namespace nlpe {

namespace {

constexpr int kMaxWordChars = 64;  // cutRun relies on this bound
constexpr double kMaxFreq = 1e15;

struct Entry {
  std::vector<uint16_t> codes;
  double freq;  // < 0: not given, suggest one as jieba does
};

// Parses one line; returns false when it holds no usable word.
bool parseLine(const char* p, const char* end, Entry* e) {
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  e->codes.clear();
  // The word: Chinese characters only; anything else cannot occur inside
  // a run of Chinese characters, where the dictionary is consulted.
  while (p < end && *p != ' ' && *p != '\t') {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (end - p < 2 || !isLeadByte(u[0]) || !isTrailByte(u[1]) ||
        classifyPair(u[0], u[1]) != kClassChinese)
      return false;
    if (e->codes.size() == kMaxWordChars) return false;
    e->codes.push_back(static_cast<uint16_t>(charIndex(u[0], u[1])));
    p += 2;
  }
  if (e->codes.empty()) return false;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  e->freq = -1;
  if (p < end && *p >= '0' && *p <= '9') {
    double f = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) f = std::min(f * 10 + (*p - '0'), kMaxFreq);
    if (p == end || *p == ' ' || *p == '\t') e->freq = f;
  }
  return true;
}

// log(freq / total), at most 0 so that it never reads as a marker.
float logProbability(double freq, double logTotal) {
  return static_cast<float>(std::min(0.0, log(freq) - logTotal));
}

// Builds t from words (codes -> log probability, or kDeleted).
void buildTrie(const std::map<std::vector<uint16_t>, float>& words, Trie* t) {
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
}

}  // namespace

void addUserWords(const char* text, size_t size, Dictionary* d) {
  const double logTotal = -d->unknownLogp;
  std::vector<Entry> entries;
  const char* end = text + size;
  for (const char* p = text; p < end;) {
    const char* eol = static_cast<const char*>(memchr(p, '\n', end - p));
    if (eol == nullptr) eol = end;
    const char* stop = eol;
    if (stop > p && stop[-1] == '\r') stop--;
    Entry e;
    if (parseLine(p, stop, &e)) entries.push_back(std::move(e));
    p = eol + 1;
  }
  if (entries.empty()) return;

  // First the words with a frequency; later lines win, as in jieba.
  std::map<std::vector<uint16_t>, float> words;
  for (const Entry& e : entries) {
    if (e.freq < 0) continue;
    words[e.codes] = e.freq > 0 ? logProbability(e.freq, logTotal) : kDeleted;
  }
  if (!words.empty()) buildTrie(words, &d->user);

  // Then the rest, with the smallest frequency that keeps each one whole:
  // one more than the probability of its best cut (jieba's suggest_freq).
  bool suggested = false;
  Workspace ws;
  for (const Entry& e : entries) {
    if (e.freq >= 0) continue;
    const int n = static_cast<int>(e.codes.size());
    cutRun(*d, e.codes.data(), n, false, &ws);
    double freq = floor(exp(ws.score[0] + logTotal)) + 1;
    float main = lookupWord(d->main, e.codes.data(), n);
    if (main != kNonWord) freq = std::max(freq, exp(double(main) + logTotal));
    words[e.codes] = logProbability(freq, logTotal);
    suggested = true;
  }
  if (suggested) buildTrie(words, &d->user);
}

}  // namespace nlpe
