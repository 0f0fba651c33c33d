// Cutting one run of Chinese characters into words.
#ifndef NLPE_SEGMENT_H_
#define NLPE_SEGMENT_H_

#include <stdint.h>

#include <utility>
#include <vector>

#include "nlpe/dictionary.h"

namespace nlpe {

// Buffers reused across calls so that cutting allocates only while a run
// longer than any before it arrives.
struct Workspace {
  std::vector<uint16_t> codes;  // GBK indexes of the run
  std::vector<double> score;    // best log probability of the suffix from i
  std::vector<int32_t> next;    // end of the first word on that best path
  std::vector<int32_t> ends;    // output: word ends, in characters
  std::vector<double> viterbi;  // HMM scores, 4 per character
  std::vector<uint8_t> back;    // HMM back pointers, 4 per character
  // The part-of-speech HMM's words: (index into ends, tag number).
  std::vector<std::pair<uint32_t, uint8_t>> posWords;
  std::vector<double> posScore;   // its scores, one per state and character
  std::vector<uint16_t> posBack;  // its back pointers, likewise
  std::vector<uint8_t> posLive;   // the states reached at each character
  std::vector<double> posEmit;    // one character's emissions, by state
  std::vector<uint8_t> posObs;    // the states tried at one character
  // The run touches ASCII letters, digits or + # & . _ before or after it:
  // jieba.posseg takes those into the stretch of single characters at that
  // end, which is then never a word, so the part-of-speech HMM cuts it
  // even when it is one character.
  bool posTouchBefore = false;
  bool posTouchAfter = false;
};

// Cuts codes[0..n) (n >= 1) into words. On return ws->ends holds the end of
// each word in characters, increasing, the last one n. `regional` adds the
// regional trie's words: the caller sets it for a run in which folding
// changed a character.
//
// The cut is jieba's: the maximum-probability path through the words the
// dictionaries give, then (when dict.hmm is set) the character HMM joins
// stretches of single characters that no word covers. With `posHmm` the
// part-of-speech HMM cuts those stretches instead, as jieba.posseg does,
// and ws->posWords lists the words it made with their tags.
void cutRun(const Dictionary& dict, const uint16_t* codes, int n, bool regional, Workspace* ws,
            bool posHmm = false);

// Log probability of the word codes[0..n) in trie t, or kNonWord.
float lookupWord(const Trie& t, const uint16_t* codes, int n);

// The node where the word codes[0..n) ends in trie t, or 0 when t lacks it.
uint32_t findWordNode(const Trie& t, const uint16_t* codes, int n);

// Whether codes[0..n) is a word as the cut sees it: the user's (not
// removed), else the dictionary's (the regional trie's too when
// `regional`).
bool isCutWord(const Dictionary& d, const uint16_t* codes, int n, bool regional);

// Appends to *ends the end of every word of codes[i..n) that starts at i,
// as isCutWord sees words, in increasing order.
void wordEndsFrom(const Dictionary& d, const uint16_t* codes, int i, int n, bool regional,
                  std::vector<int32_t>* ends);

}  // namespace nlpe

#endif  // NLPE_SEGMENT_H_
