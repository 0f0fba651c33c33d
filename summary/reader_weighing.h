// The reader's word step: one sentence record for each span of the reader's
// cut (headings too, so that their words stay theirs), and every word token
// weighed into the record of the span it starts in, with the splitting
// pass's own word step: the same weights, top-ten lists and spreads as the
// exact mode's sentences get.
#ifndef VELMORA_SUMMARY_READER_WEIGHING_H_
#define VELMORA_SUMMARY_READER_WEIGHING_H_

#include <cstdint>

#include "summary/reader_sentences.h"
#include "summary/sentences.h"
#include "summary/splitting.h"
#include "words/word_table.h"

namespace velmora {

// Closes a record for each of spans[0, spanCount) in order, while the record
// array has room, weighing the word tokens of `boundaries` (and `slots`, the
// counting pass's, when given) into them; tokens outside every span are not
// weighed. Returns the number of spans that got a record, from the first.
int32_t weighReaderSpans(Splitting& splitting, Sentences& sentences, const WordTable& words,
                         const char* text, int32_t entryCount, const int32_t* boundaries,
                         const TokenSlots* slots, const ReaderSpan* spans, int32_t spanCount);

}  // namespace velmora

#endif  // VELMORA_SUMMARY_READER_WEIGHING_H_
