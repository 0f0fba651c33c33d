// The rules of words: which tokens are words, how long a word's text may be
// kept, and how many structured-data words a document takes. The rules of
// sentences and selection build on these (summary/summary_rules.h).
#ifndef VELMORA_WORDS_WORD_RULES_H_
#define VELMORA_WORDS_WORD_RULES_H_

#include <cstdint>

namespace velmora {

// Shorter tokens are punctuation or single characters, never words.
inline constexpr int32_t kMinWordLength = 3;
// Longer tokens are ignored: no word of the dictionary is that long.
inline constexpr int32_t kMaxWordLength = 63;
// A word slot's text: up to 67 bytes and the NUL, so a longer word entered
// by hand is kept cut short rather than overrunning.
inline constexpr int32_t kWordTextSize = 68;
// New structured-data words since the last reset: reading stops right after
// the word that takes the count past this (so 251 words are entered).
inline constexpr int32_t kStructWordLimit = 250;

}  // namespace velmora

#endif  // VELMORA_WORDS_WORD_RULES_H_
