// Cutting one run of Chinese characters into words.
#ifndef NLPE_SEGMENT_H_
#define NLPE_SEGMENT_H_

#include <stdint.h>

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
};

// Cuts codes[0..n) (n >= 1) into words. On return ws->ends holds the end of
// each word in characters, increasing, the last one n. `regional` adds the
// regional trie's words: the caller sets it for a run in which folding
// changed a character.
//
// The cut is jieba's: the maximum-probability path through the words the
// dictionaries give, then (when dict.hmm is set) the character HMM joins
// stretches of single characters that no word covers.
void cutRun(const Dictionary& dict, const uint16_t* codes, int n, bool regional, Workspace* ws);

// Log probability of the word codes[0..n) in trie t, or kNonWord.
float lookupWord(const Trie& t, const uint16_t* codes, int n);

}  // namespace nlpe

#endif  // NLPE_SEGMENT_H_
