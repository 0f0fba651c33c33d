#include "nlpe/segment.h"

#include <math.h>

#include <algorithm>

#include "nlpe/gbk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nlpe {

namespace {

constexpr double kImpossible = -1.0e300;
constexpr int kMaxUserWordChars = 64;

// Bit k set where slot k of bucket b holds the child (first, code).
inline unsigned bucketMatch(const ChildBucket& b, uint32_t first, uint16_t code) {
#if defined(__SSE2__)
  const __m128i keys =
      _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(b.parentFirst)),
                    _mm_set1_epi32(int(~kOverflowed)));
  const __m128i sameParent = _mm_cmpeq_epi32(keys, _mm_set1_epi32(int(first)));
  __m128i sameCode = _mm_cmpeq_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.code)),
                                     _mm_set1_epi16(static_cast<short>(code)));
  sameCode = _mm_unpacklo_epi16(sameCode, sameCode);
  return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(sameParent, sameCode))));
#else
  unsigned match = 0;
  for (uint32_t k = 0; k < kSlotsPerBucket; k++) {
    match |= unsigned(((b.parentFirst[k] & ~kOverflowed) == first) & (b.code[k] == code)) << k;
  }
  return match;
#endif
}

// Finds the child (first, code) in the child index: copies it to *child,
// or returns false.
inline bool indexedChild(const Trie& t, uint32_t first, uint16_t code, Node* child) {
  const ChildBucket* index = t.childIndex;
  for (uint32_t h = childHash(first, code, t.bucketMask);; h = (h + 1) & t.bucketMask) {
    const ChildBucket& b = index[h];
    const unsigned match = bucketMatch(b, first, code);
    if (match != 0) {
      const int k = __builtin_ctz(match);
      *child = Node{b.firstChild[k], b.childCount[k], code, b.logp[k]};
      return true;
    }
    if ((b.parentFirst[0] & kOverflowed) == 0) return false;
  }
}

// Steps from *nd (below the first character) to its child `code`, or
// returns false: a scan of a few children, else the child index.
inline bool stepDown(const Trie& t, Node* nd, uint16_t code) {
  const uint32_t first = nd->firstChild, count = nd->childCount;
  if (count <= kScannedChildren) {
    const Node* nodes = t.nodes;
    for (uint32_t c = first; c < first + count; c++) {
      if (nodes[c].code == code) {
        *nd = nodes[c];
        return true;
      }
    }
    return false;
  }
  return indexedChild(t, first, code, nd);
}

// Asks the memory for the bucket of the first character's child `code`,
// which the walk will read soon. The walks run from the end of the run, so
// the second step of the walk from i is asked for a few positions ahead,
// and the waits of several walks overlap instead of adding up.
inline void prefetchChild(const Trie& t, const Node& root, uint16_t code) {
  if (root.childCount != 0)
    __builtin_prefetch(&t.childIndex[childHash(root.firstChild, code, t.bucketMask)]);
}

// Walks trie t (not empty) down codes[i..n), calling visit(j, node) for
// the node of every prefix codes[i..j) the trie holds, shortest first,
// until visit returns false or the trie has no longer prefix.
template <typename Visit>
inline void walkPrefixes(const Trie& t, const uint16_t* codes, int i, int n, Visit visit) {
  Node nd = t.rootNodes[codes[i]];
  if (nd.childCount == 0 && nd.logp == kNonWord) return;
  if (!visit(i + 1, nd)) return;
  if (i + 1 == n || nd.childCount == 0) return;
  if (!indexedChild(t, nd.firstChild, codes[i + 1], &nd)) return;
  for (int j = i + 2;; j++) {
    if (!visit(j, nd)) return;
    if (j == n || nd.childCount == 0) return;
    if (!stepDown(t, &nd, codes[j])) return;
  }
}

// Offers a word of a trie that starts at i: `j` its end and `logp` its
// log probability, shortest first. `skip` lists ends whose word the user
// trie redefines.
inline void offerWord(int j, float logp, const double* score, const int* skip, int skipCount,
                      double* best, int* bestEnd) {
  bool skipped = false;
  for (int k = 0; k < skipCount; k++) skipped |= skip[k] == j;
  if (skipped) return;
  double s = logp + score[j];
  if (s >= *best) {  // ties go to the longer word, as in jieba
    *best = s;
    *bestEnd = j;
  }
}

// Best path from i over the words of trie t starting at i.
inline void scoreWalk(const Trie& t, const uint16_t* codes, int i, int n, const double* score,
                      const int* skip, int skipCount, double* best, int* bestEnd) {
  walkPrefixes(t, codes, i, n, [&](int j, const Node& nd) {
    if (nd.logp != kNonWord) offerWord(j, nd.logp, score, skip, skipCount, best, bestEnd);
    return true;
  });
}

// Offers the run of Chinese numerals from i, with a closing date or time
// unit, as one word (two-zero-zero-one year, thirty-one day): the
// dictionary cannot list every number.
inline void scoreNumeral(const Dictionary& d, const uint16_t* codes, int i, int n,
                         const double* score, double* best, int* bestEnd) {
  // About the weight of a common word (frequency ~20000 of jieba's 60 million).
  const double kNumeralLogp = -8.0;
  int r = i + 1;
  while (r < n && (d.charFlags[codes[r]] & kCharNumeral)) r++;
  if (r < n && (d.charFlags[codes[r]] & kCharUnit)) r++;
  if (r - i < 2) return;
  double s = kNumeralLogp + score[r];
  if (s >= *best) {
    *best = s;
    *bestEnd = r;
  }
}

// Emits codes[0..n) as cut by the B/M/E/S character HMM (jieba's finalseg).
void cutHmm(const Dictionary& d, const uint16_t* codes, int n, int offset, Workspace* ws) {
  enum { B = 0, M = 1, E = 2, S = 3 };
  // Allowed predecessors, in jieba's tie order (the later one wins a tie).
  static const int kPrev[4][2] = {{E, S}, {B, M}, {B, M}, {E, S}};
  if (ws->viterbi.size() < size_t(n) * 4) {
    ws->viterbi.resize(size_t(n) * 4);
    ws->back.resize(size_t(n) * 4);
  }
  double* v = ws->viterbi.data();
  uint8_t* back = ws->back.data();
  const float* emit = d.hmmEmit;
  for (int s = 0; s < 4; s++) v[s] = double(d.hmmStart[s]) + emit[codes[0] * 4 + s];
  for (int t = 1; t < n; t++) {
    const double* pv = v + (t - 1) * 4;
    for (int y = 0; y < 4; y++) {
      int a = kPrev[y][0], b = kPrev[y][1];
      double pa = pv[a] + d.hmmTrans[a * 4 + y];
      double pb = pv[b] + d.hmmTrans[b * 4 + y];
      bool takeB = pb >= pa;
      v[t * 4 + y] = (takeB ? pb : pa) + emit[codes[t] * 4 + y];
      back[t * 4 + y] = static_cast<uint8_t>(takeB ? b : a);
    }
  }
  int state = v[(n - 1) * 4 + S] >= v[(n - 1) * 4 + E] ? S : E;
  // Walk back, writing states into back[t*4] (column 0 is free by then).
  for (int t = n - 1; t >= 0; t--) {
    int prev = t > 0 ? back[t * 4 + state] : 0;
    back[t * 4] = static_cast<uint8_t>(state);
    state = prev;
  }
  int next = 0;
  for (int t = 0; t < n; t++) {
    int st = back[t * 4];
    if (st == E || st == S) {
      ws->ends.push_back(offset + t + 1);
      next = t + 1;
    }
  }
  if (next < n) ws->ends.push_back(offset + n);
}

// Emits codes[0..n) as cut by jieba's part-of-speech HMM (posseg's
// viterbi): states are (position, tag) pairs, each character tries the
// states its list names that a state before it can reach, and ties go to
// the later state. Each word gets the tag of its last character's state
// (a word cut short at the end, that of its first).
void cutPosHmmPiece(const Dictionary& d, const uint16_t* codes, int n, int offset, Workspace* ws) {
  enum { E = 2, S = 3 };  // positions: B M E S
  const PosHmm& h = d.pos;
  const uint32_t states = h.stateCount;
  const double kMissing = -3.14e100;  // an emission the model lacks, as posseg scores it
  const size_t cells = size_t(n) * states;
  if (ws->posScore.size() < cells) {
    ws->posScore.resize(cells);
    ws->posBack.resize(cells);
    ws->posLive.resize(cells);
  }
  ws->posEmit.resize(states);
  ws->posObs.resize(states);
  double* score = ws->posScore.data();
  uint16_t* back = ws->posBack.data();
  uint8_t* live = ws->posLive.data();
  double* emit = ws->posEmit.data();
  uint8_t* obs = ws->posObs.data();
  // Emissions of codes[t] into emit[], the states its list names into
  // obs[]; false when it has no list (any state may emit it).
  auto loadChar = [&](int t) {
    std::fill(emit, emit + states, kMissing);
    std::fill(obs, obs + states, uint8_t(0));
    bool listed = false;
    for (uint32_t k = h.emitFirst[codes[t]]; k < h.emitFirst[codes[t] + 1]; k++) {
      const uint32_t y = h.emitState[k] & ~kPosListed;
      emit[y] = h.emitLogp[k];
      if (h.emitState[k] & kPosListed) {
        obs[y] = 1;
        listed = true;
      }
    }
    return listed;
  };
  if (!loadChar(0)) std::fill(obs, obs + states, uint8_t(1));
  for (uint32_t y = 0; y < states; y++) {
    live[y] = obs[y];
    if (obs[y]) score[y] = h.start[y] + emit[y];
  }
  for (int t = 1; t < n; t++) {
    const double* prevScore = score + size_t(t - 1) * states;
    const uint8_t* prevLive = live + size_t(t - 1) * states;
    double* cur = score + size_t(t) * states;
    uint16_t* curBack = back + size_t(t) * states;
    uint8_t* curLive = live + size_t(t) * states;
    const bool listed = loadChar(t);
    // The states a live state before can move to, and those of them the
    // character's list names; none named: all it can move to.
    bool anyNamed = false, anyReachable = false;
    for (uint32_t y = 0; y < states; y++) {
      bool reachable = false;
      for (uint32_t k = h.predFirst[y]; k < h.predFirst[y + 1] && !reachable; k++)
        reachable = prevLive[h.predFrom[k]] != 0;
      curLive[y] = reachable;
      anyReachable |= reachable;
      anyNamed |= reachable && (!listed || obs[y]);
    }
    for (uint32_t y = 0; y < states; y++) {
      if (anyNamed && listed && !obs[y]) curLive[y] = 0;
      if (!anyReachable) curLive[y] = 1;  // no way on: every state, as posseg does
    }
    for (uint32_t y = 0; y < states; y++) {
      if (!curLive[y]) continue;
      double best = -HUGE_VAL;
      int from = -1;
      for (uint32_t k = h.predFirst[y]; k < h.predFirst[y + 1]; k++) {
        const uint32_t y0 = h.predFrom[k];
        if (!prevLive[y0]) continue;
        const double v = prevScore[y0] + h.predLogp[k] + emit[y];
        if (v >= best) {
          best = v;
          from = int(y0);
        }
      }
      if (from < 0) {  // no transition in: the last live state, scored impossible
        for (uint32_t y0 = 0; y0 < states; y0++) {
          if (prevLive[y0]) from = int(y0);
        }
        if (from < 0) from = 0;
      }
      cur[y] = best;
      curBack[y] = static_cast<uint16_t>(from);
    }
  }
  const double* last = score + size_t(n - 1) * states;
  const uint8_t* lastLive = live + size_t(n - 1) * states;
  int state = -1;
  for (uint32_t y = 0; y < states; y++) {
    if (lastLive[y] && (state < 0 || last[y] >= last[state])) state = int(y);
  }
  // Walk back, writing the path's states into back[t * states].
  for (int t = n - 1; t >= 0; t--) {
    const int prev = t > 0 ? back[size_t(t) * states + state] : 0;
    back[size_t(t) * states] = static_cast<uint16_t>(state);
    state = prev;
  }
  // A word ends at each E and S state. Words start where the one before
  // ended, so a path the model should not take (an S after a B) still
  // covers every character once.
  int next = 0;
  auto word = [&](int end, int tagState) {
    ws->ends.push_back(offset + end);
    ws->posWords.emplace_back(uint32_t(ws->ends.size() - 1), h.stateTag[tagState]);
    next = end;
  };
  for (int t = 0; t < n; t++) {
    const int st = back[size_t(t) * states];
    const int position = h.statePos[st];
    if (position == S && next < t) word(t, back[size_t(next) * states]);
    if (position == E || position == S) word(t + 1, st);
  }
  if (next < n) word(n, back[size_t(next) * states]);
}

// The part-of-speech HMM keeps a score per state and character: a stretch
// longer than this (only text of characters no word knows has one) is cut
// in pieces of this many characters, so that its tables stay a few MB.
constexpr int kPosMaxStretch = 1024;

void cutPosHmm(const Dictionary& d, const uint16_t* codes, int n, int offset, Workspace* ws) {
  for (int from = 0; from < n; from += kPosMaxStretch) {
    const int len = n - from < kPosMaxStretch ? n - from : kPosMaxStretch;
    cutPosHmmPiece(d, codes + from, len, offset + from, ws);
  }
}

// Flushes the single characters codes[from..to) met on the best path of a
// run of n characters.
template <bool kPos>
void flushSingles(const Dictionary& d, const uint16_t* codes, int from, int to, int n,
                  bool regional, Workspace* ws) {
  int len = to - from;
  const bool touches =
      kPos && ((from == 0 && ws->posTouchBefore) || (to == n && ws->posTouchAfter));
  bool join =
      d.hmm && (touches || (len > 1 && lookupWord(d.user, codes + from, len) == kNonWord &&
                            lookupWord(d.main, codes + from, len) == kNonWord &&
                            (!regional || lookupWord(d.regional, codes + from, len) == kNonWord)));
  if (!join) {
    for (int k = from + 1; k <= to; k++) ws->ends.push_back(k);
    return;
  }
  // Numerals stand alone: a number is the numeral rule's to join.
  int start = from;
  for (int k = from; k <= to; k++) {
    if (k < to && !(d.charFlags[codes[k]] & kCharNumeral)) continue;
    if (k - start > 1 || (touches && k - start == 1)) {
      if (kPos) {
        cutPosHmm(d, codes + start, k - start, start, ws);
      } else {
        cutHmm(d, codes + start, k - start, start, ws);
      }
    } else if (k > start) {
      ws->ends.push_back(k);
    }
    if (k < to) ws->ends.push_back(k + 1);
    start = k + 1;
  }
}

// Fills score[0..n) and next[0..n) from the end of the run. kUser: the user
// trie is not empty; without one the walks carry no list of replaced ends.
template <bool kUser>
void scoreRun(const Dictionary& d, const uint16_t* codes, int n, bool regional, double* score,
              int32_t* next) {
  score[n] = 0.0;
  constexpr int kAhead = 4;  // positions between a prefetch and its walk
  for (int i = n - 2; i >= 0 && i >= n - 1 - kAhead; i--)
    prefetchChild(d.main, d.main.rootNodes[codes[i]], codes[i + 1]);
  for (int i = n - 1; i >= 0; i--) {
    if (i - kAhead >= 0)
      prefetchChild(d.main, d.main.rootNodes[codes[i - kAhead]], codes[i - kAhead + 1]);
    double best = kImpossible;  // stays so while no word starts at i
    int bestEnd = i + 1;
    int userEnds[kMaxUserWordChars];
    int userCount = 0;
    if (kUser) {
      walkPrefixes(d.user, codes, i, n, [&](int j, const Node& nd) {
        if (nd.logp != kNonWord) {
          userEnds[userCount++] = j;  // the user's entry replaces any main one
        }
        if (nd.logp <= 0.0f) {
          double s = nd.logp + score[j];
          if (s >= best) {
            best = s;
            bestEnd = j;
          }
        }
        return userCount < kMaxUserWordChars;
      });
    }
    scoreWalk(d.main, codes, i, n, score, userEnds, userCount, &best, &bestEnd);
    if (regional && d.regional.root[codes[i]] != 0) {  // few start a regional word
      scoreWalk(d.regional, codes, i, n, score, userEnds, userCount, &best, &bestEnd);
    }
    if (best == kImpossible) {  // no word starts here: the character alone, frequency 1
      best = d.unknownLogp + score[i + 1];
      bestEnd = i + 1;
    }
    if (d.charFlags[codes[i]] & kCharNumeral) {
      scoreNumeral(d, codes, i, n, score, &best, &bestEnd);
    }
    score[i] = best;
    next[i] = bestEnd;
  }
}

}  // namespace

float lookupWord(const Trie& t, const uint16_t* codes, int n) {
  float logp = kNonWord;
  if (t.empty() || n < 1) return logp;
  walkPrefixes(t, codes, 0, n, [&](int j, const Node& nd) {
    if (j == n) logp = nd.logp;
    return j < n;
  });
  return logp;
}

uint32_t findWordNode(const Trie& t, const uint16_t* codes, int n) {
  if (t.empty() || n < 1) return 0;
  uint32_t r = t.root[codes[0]];
  for (int k = 1; k < n && r != 0; k++) {
    const Node& nd = t.nodes[r];
    const Node* first = t.nodes + nd.firstChild;
    const Node* last = first + nd.childCount;
    const Node* c = std::lower_bound(first, last, codes[k],
                                     [](const Node& a, uint16_t code) { return a.code < code; });
    r = c != last && c->code == codes[k] ? uint32_t(c - t.nodes) : 0;
  }
  return r != 0 && t.nodes[r].logp != kNonWord ? r : 0;
}

bool isCutWord(const Dictionary& d, const uint16_t* codes, int n, bool regional) {
  const float user = lookupWord(d.user, codes, n);
  if (user != kNonWord) return user != kDeleted;
  return lookupWord(d.main, codes, n) != kNonWord ||
         (regional && lookupWord(d.regional, codes, n) != kNonWord);
}

void wordEndsFrom(const Dictionary& d, const uint16_t* codes, int i, int n, bool regional,
                  std::vector<int32_t>* ends) {
  const size_t before = ends->size();
  auto collect = [&](const Trie& t) {
    if (t.empty()) return;
    walkPrefixes(t, codes, i, n, [&](int j, const Node& nd) {
      if (nd.logp != kNonWord) ends->push_back(j);
      return true;
    });
  };
  collect(d.user);
  collect(d.main);
  if (regional) collect(d.regional);
  std::sort(ends->begin() + before, ends->end());
  ends->erase(std::unique(ends->begin() + before, ends->end()), ends->end());
  // Keep only the ends of words as the cut sees them (a user's removal wins).
  size_t kept = before;
  for (size_t k = before; k < ends->size(); k++) {
    const int32_t j = (*ends)[k];
    if (isCutWord(d, codes + i, j - i, regional)) (*ends)[kept++] = j;
  }
  ends->resize(kept);
}

namespace {

// Walks the best path in ws->next, writing word ends and flushing the
// stretches of single characters on it.
template <bool kPos>
void walkPath(const Dictionary& d, const uint16_t* codes, int n, bool regional, Workspace* ws) {
  const int32_t* next = ws->next.data();
  ws->ends.clear();
  if (kPos) ws->posWords.clear();
  int singles = 0;  // start of the pending stretch of single characters
  for (int x = 0; x < n;) {
    int y = next[x];
    if (y - x == 1) {
      x = y;
      continue;
    }
    if (singles < x) flushSingles<kPos>(d, codes, singles, x, n, regional, ws);
    ws->ends.push_back(y);
    x = singles = y;
  }
  if (singles < n) flushSingles<kPos>(d, codes, singles, n, n, regional, ws);
}

}  // namespace

void cutRun(const Dictionary& d, const uint16_t* codes, int n, bool regional, Workspace* ws,
            bool posHmm) {
  if (ws->score.size() < size_t(n) + 1) {
    ws->score.resize(size_t(n) + 1);
    ws->next.resize(size_t(n) + 1);
  }
  int32_t* next = ws->next.data();
  if (d.user.empty()) {
    scoreRun<false>(d, codes, n, regional, ws->score.data(), next);
  } else {
    scoreRun<true>(d, codes, n, regional, ws->score.data(), next);
  }
  if (posHmm) {
    walkPath<true>(d, codes, n, regional, ws);
  } else {
    walkPath<false>(d, codes, n, regional, ws);
  }
}

}  // namespace nlpe
