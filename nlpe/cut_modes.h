// NLPE_Cut's modes over one piece of text without NULs: the default cut's
// tokens (with search mode's dictionary n-grams), jieba's full mode, and the
// tags of tokens.
#ifndef NLPE_CUT_MODES_H_
#define NLPE_CUT_MODES_H_

#include <stdint.h>

#include "nlpe/dictionary.h"
#include "nlpe/nlpe.h"
#include "nlpe/segment.h"

namespace nlpe {

// Where tokens go: the caller's array while there is room; `count` goes on
// counting past it.
struct TokenSink {
  NLPE_Token* tokens;
  int64_t capacity;
  int64_t count;
  bool withTags;

  void add(int32_t start, int32_t end, const char* tag);
};

// Part-of-speech tag numbers below 0xFF; kNoPosTag: the token's tag is looked up.
constexpr uint8_t kNoPosTag = 0xFF;

// The default cut of one piece, as HS_Word_Sect wrote it: token ends and
// HS_Word_Sect tags, and the tag number the part-of-speech HMM gave a word.
struct BaseCut {
  const int32_t* ends;
  const uint16_t* kinds;
  const uint8_t* posTags;  // null when the HMM gave none
  int32_t count;
};

// Emits the piece's default tokens (`search`: each word's dictionary 2- and
// 3-grams before it), offsets shifted by `base`.
void emitCutTokens(const Dictionary& d, const unsigned char* piece, int32_t base,
                   const BaseCut& cut, bool search, TokenSink* sink);

// Emits the piece's tokens as jieba's cut_all gives them.
void emitAllTokens(const Dictionary& d, const unsigned char* piece, int32_t length, int32_t base,
                   Workspace* ws, TokenSink* sink);

}  // namespace nlpe

#endif  // NLPE_CUT_MODES_H_
