#include "nlpe/segment.h"

#include "nlpe/gbk.h"

namespace nlpe {

namespace {

constexpr double kImpossible = -1.0e300;
constexpr int kMaxUserWordChars = 64;

// The child of `nd` with character `code`, or 0.
inline uint32_t FindChild(const Node* nodes, const Node& nd, uint16_t code) {
  uint32_t lo = nd.first_child, hi = lo + nd.child_count;
  while (hi - lo > 8) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (nodes[mid].code < code) {
      lo = mid + 1;
    } else {
      hi = mid + 1;  // mid may be the match
    }
  }
  for (; lo < hi; lo++) {
    if (nodes[lo].code == code) return lo;
  }
  return 0;
}

// Best path from i over the words of the main trie starting at i; `skip`
// lists ends whose word the user trie redefines.
inline void ScoreMain(const Trie& t, const uint16_t* codes, int i, int n, const double* score,
                      const int* skip, int skip_count, double* best, int* best_end, bool* found) {
  uint32_t node = t.root[codes[i]];
  const Node* nodes = t.nodes.data();
  int j = i;
  while (node != 0) {
    const Node& nd = nodes[node];
    j++;
    if (nd.logp != kNonWord) {
      bool skipped = false;
      for (int k = 0; k < skip_count; k++) skipped |= skip[k] == j;
      if (!skipped) {
        double s = nd.logp + score[j];
        *found = true;
        if (s >= *best) {  // ties go to the longer word, as in jieba
          *best = s;
          *best_end = j;
        }
      }
    }
    if (j == n || nd.child_count == 0) break;
    node = FindChild(nodes, nd, codes[j]);
  }
}

// Offers the run of Chinese numerals from i, with a closing date or time
// unit, as one word (two-zero-zero-one year, thirty-one day): the
// dictionary cannot list every number.
inline void ScoreNumeral(const Dictionary& d, const uint16_t* codes, int i, int n,
                         const double* score, double* best, int* best_end) {
  // About the weight of a common word (frequency ~20000 of jieba's 60 million).
  const double kNumeralLogp = -8.0;
  int r = i + 1;
  while (r < n && (d.char_flags[codes[r]] & kCharNumeral)) r++;
  if (r < n && (d.char_flags[codes[r]] & kCharUnit)) r++;
  if (r - i < 2) return;
  double s = kNumeralLogp + score[r];
  if (s >= *best) {
    *best = s;
    *best_end = r;
  }
}

// Emits codes[0..n) as cut by the B/M/E/S character HMM (jieba's finalseg).
void CutHmm(const Dictionary& d, const uint16_t* codes, int n, int offset, Workspace* ws) {
  enum { B = 0, M = 1, E = 2, S = 3 };
  // Allowed predecessors, in jieba's tie order (the later one wins a tie).
  static const int kPrev[4][2] = {{E, S}, {B, M}, {B, M}, {E, S}};
  if (ws->viterbi.size() < size_t(n) * 4) {
    ws->viterbi.resize(size_t(n) * 4);
    ws->back.resize(size_t(n) * 4);
  }
  double* v = ws->viterbi.data();
  uint8_t* back = ws->back.data();
  const float* emit = d.hmm_emit.data();
  for (int s = 0; s < 4; s++) v[s] = double(d.hmm_start[s]) + emit[codes[0] * 4 + s];
  for (int t = 1; t < n; t++) {
    const double* pv = v + (t - 1) * 4;
    for (int y = 0; y < 4; y++) {
      int a = kPrev[y][0], b = kPrev[y][1];
      double pa = pv[a] + d.hmm_trans[a * 4 + y];
      double pb = pv[b] + d.hmm_trans[b * 4 + y];
      bool take_b = pb >= pa;
      v[t * 4 + y] = (take_b ? pb : pa) + emit[codes[t] * 4 + y];
      back[t * 4 + y] = static_cast<uint8_t>(take_b ? b : a);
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

// Flushes the single characters codes[from..to) met on the best path.
void FlushSingles(const Dictionary& d, const uint16_t* codes, int from, int to, Workspace* ws) {
  int len = to - from;
  bool join = d.hmm && len > 1 && LookupWord(d.user, codes + from, len) == kNonWord &&
              LookupWord(d.main, codes + from, len) == kNonWord;
  if (join) {
    CutHmm(d, codes + from, len, from, ws);
    return;
  }
  for (int k = from + 1; k <= to; k++) ws->ends.push_back(k);
}

}  // namespace

float LookupWord(const Trie& t, const uint16_t* codes, int n) {
  if (t.empty() || n < 1) return kNonWord;
  uint32_t node = t.root[codes[0]];
  for (int j = 1; node != 0; j++) {
    const Node& nd = t.nodes[node];
    if (j == n) return nd.logp;
    if (nd.child_count == 0) break;
    node = FindChild(t.nodes.data(), nd, codes[j]);
  }
  return kNonWord;
}

void CutRun(const Dictionary& d, const uint16_t* codes, int n, Workspace* ws) {
  if (ws->score.size() < size_t(n) + 1) {
    ws->score.resize(size_t(n) + 1);
    ws->next.resize(size_t(n) + 1);
  }
  double* score = ws->score.data();
  int32_t* next = ws->next.data();
  const bool has_user = !d.user.empty();
  score[n] = 0.0;
  for (int i = n - 1; i >= 0; i--) {
    double best = kImpossible;
    int best_end = i + 1;
    bool found = false;
    int user_ends[kMaxUserWordChars];
    int user_count = 0;
    if (has_user && d.user.root[codes[i]] != 0) {
      uint32_t node = d.user.root[codes[i]];
      int j = i;
      while (node != 0 && user_count < kMaxUserWordChars) {
        const Node& nd = d.user.nodes[node];
        j++;
        if (nd.logp != kNonWord) {
          user_ends[user_count++] = j;  // the user's entry replaces any main one
        }
        if (nd.logp <= 0.0f) {
          double s = nd.logp + score[j];
          found = true;
          if (s >= best) {
            best = s;
            best_end = j;
          }
        }
        if (j == n || nd.child_count == 0) break;
        node = FindChild(d.user.nodes.data(), nd, codes[j]);
      }
    }
    ScoreMain(d.main, codes, i, n, score, user_ends, user_count, &best, &best_end, &found);
    if (!found) {  // no word starts here: the character alone, frequency 1
      best = d.unknown_logp + score[i + 1];
      best_end = i + 1;
    }
    if (d.char_flags[codes[i]] & kCharNumeral) {
      ScoreNumeral(d, codes, i, n, score, &best, &best_end);
    }
    score[i] = best;
    next[i] = best_end;
  }

  ws->ends.clear();
  int singles = 0;  // start of the pending stretch of single characters
  for (int x = 0; x < n;) {
    int y = next[x];
    if (y - x == 1) {
      x = y;
      continue;
    }
    if (singles < x) FlushSingles(d, codes, singles, x, ws);
    ws->ends.push_back(y);
    x = singles = y;
  }
  if (singles < n) FlushSingles(d, codes, singles, n, ws);
}

}  // namespace nlpe
