// The summary request in the reader mode: the reader's cut, the counting
// pass and the word step of the exact mode over its sentences, the reader's
// selection, and the summary put together as the exact mode does, except
// that a sentence that does not fit leaves room for later ones.
#include <cstdint>

#include "engine/summary_engine.h"
#include "summary/reader_weighing.h"

namespace velmora {

int32_t SummaryEngine::summarizeReader(char* text, int32_t length, char* output, int32_t capacity,
                                       int32_t summarySize, unsigned char asPercent, bool detailed,
                                       RequestHook* hook) {
  // The text keeps its line breaks: offsets are in the text as passed.
  report.breaks.kept = detailed;
  report.textLength = length;
  readerCut.spanCount = cutReaderSentences(text, length, readerCut.spans, kMaxSentences);
  readerCut.recordCount = 0;
  readerCut.firstRecord = sentences.count();

  CountedCut cut;
  if (!cutAndCount(text, length, &cut)) {
    output[0] = '\0';
    report.outOfMemory = true;
    report.emptyReason = kEmptyOutOfMemory;
    return 0;
  }
  readerCut.recordCount =
      weighReaderSpans(splitting, sentences, wordTable, text, cut.entryCount, cut.boundaries,
                       &cut.slots, readerCut.spans, readerCut.spanCount);
  if (hook != nullptr) hook->documentReady(text, length, cut.boundaries, cut.entryCount);
  scoreSentences();
  report.firstRecord = readerCut.firstRecord;
  report.recordEnd = sentences.count();

  int32_t sentenceTotal = 0;
  for (int32_t i = 0; i < readerCut.recordCount; i++) {
    if (!readerCut.spans[i].heading) sentenceTotal++;
  }
  int32_t n = asPercent != 0 ? percentOfRecords(sentenceTotal, summarySize) : summarySize;
  const int32_t k = readerSelection.select(sentences.records(), readerCut.firstRecord,
                                           readerCut.spans, readerCut.recordCount, n);
  for (int32_t p = 0; p < k; p++) {
    const SentenceRecord& picked = sentences[readerSelection.pick(p)];
    ReportPick& pick = report.picks[p];
    pick.ordinal = picked.ordinal;
    pick.start = picked.start;
    pick.end = picked.end;
    pick.copied = false;
  }
  report.pickCount = k;
  if (detailed) reportTopWords();
  report.path = kReaderPath;

  int32_t total = assemble(text, length, output, capacity, true);
  releaseCut(&cut);
  wordTable.releaseOccurrences();
  if (total < 0) {
    output[0] = '\0';
    report.outOfMemory = true;
    report.path = kNoPath;
    report.emptyReason = kEmptyOutOfMemory;
    report.wholeLength = 0;
    return 0;
  }
  if (total > 0) {
    report.emptyReason = kNotEmpty;
  } else if (report.wholeLength > 0) {
    report.emptyReason = kEmptyCapacity;
  } else if (sentenceTotal == 0) {
    report.emptyReason = kEmptyNoText;
  } else if (n <= 0) {
    report.emptyReason = asPercent != 0 ? kEmptyPercent : kEmptyZeroSize;
  } else {
    report.emptyReason = kEmptyNoSentence;
  }
  return total;
}

}  // namespace velmora
