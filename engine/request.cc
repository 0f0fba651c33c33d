// The summary request behind Velmora_End, and the cut of a request that
// wants keywords alone.
#include <cstdint>
#include <cstring>

#include "engine/summary_engine.h"
#include "summary/conclusion.h"
#include "words/segmenter_seam.h"

namespace velmora {

namespace {

// The longest summary of sentences: 20 of at most 1023 bytes, and the NUL.
const int32_t kMaxAssembled = kMaxSelected * (kMaxCopiedSentence - 1) + 1;

// Whether the `capacity` bytes at `output` share a byte with the `length`
// bytes at `text`.
bool overlaps(const char* output, int32_t capacity, const char* text, size_t length) {
  uintptr_t out = reinterpret_cast<uintptr_t>(output);
  uintptr_t in = reinterpret_cast<uintptr_t>(text);
  return out < in + length && in < out + static_cast<uintptr_t>(capacity);
}

}  // namespace

int32_t SummaryEngine::summarize(char* text, char* output, int32_t capacity, int32_t summarySize,
                                 unsigned char asPercent, bool detailed, RequestHook* hook) {
  beginReport();
  // Nothing can be read from a null text, and without room for the NUL
  // nothing can be written.
  if (text == nullptr || output == nullptr || capacity < 1) return -1;
  int32_t length = requestLength(text);
  if (length < 0) {
    output[0] = '\0';
    report.emptyReason = kEmptyTooLong;
    return 0;
  }
  if (mode == kReaderMode)
    return summarizeReader(text, length, output, capacity, summarySize, asPercent, detailed, hook);

  if (detailed) {
    int32_t breakCount = countLineBreaks(text, length);
    if (breakCount > 0) {
      report.breaks.at = static_cast<int32_t*>(
          heapAlloc(heap, sizeof(int32_t) * static_cast<size_t>(breakCount), false));
      if (report.breaks.at == nullptr) {
        // The text loses its line breaks however the request ends.
        removeLineBreaks(text, length);
        output[0] = '\0';
        report.outOfMemory = true;
        report.emptyReason = kEmptyOutOfMemory;
        return 0;
      }
    }
    report.breaks.count = breakCount;
    report.breaks.kept = true;
  }
  // The text's length without its line breaks, measured before an output
  // over the text can overwrite it.
  report.textLength = length - removeLineBreaks(text, length, report.breaks.at);
  // A conclusion section is the summary when it fits the capacity, and the
  // whole summary in any case.
  const char* extractAt = nullptr;
  const int32_t extractLength =
      conclusionExtract(text, static_cast<size_t>(report.textLength), &extractAt);
  int32_t extract =
      extractLength < 0 ? -1 : placeConclusion(extractAt, extractLength, output, capacity);
  if (extract > 0) {
    report.path = kConclusionPath;
    report.emptyReason = kNotEmpty;
    report.wholeLength = extract;
    report.extractStart = report.textLength - extract;
    // An output over the text has overwritten it: the hook is not called.
    if (hook != nullptr &&
        !overlaps(output, capacity, text, static_cast<size_t>(report.textLength) + 1))
      hook->documentReady(text, report.textLength, nullptr, 0);
    return extract;
  }

  CountedCut cut;
  if (!cutAndCount(text, length, &cut)) {
    report.outOfMemory = true;
    report.emptyReason = kEmptyOutOfMemory;
    return 0;
  }
  report.fullStop = splitting.splitAndWeigh(text, cut.entryCount, cut.boundaries, &cut.slots);
  if (hook != nullptr) {
    hook->documentReady(text, report.textLength, cut.boundaries, cut.entryCount);
  }
  scoreSentences();
  report.recordEnd = sentences.count();

  int32_t n = summarySize;
  if (asPercent != 0) {
    n = percentOfRecords(sentences.count(), summarySize);
  }
  selectSentences(n);
  fillGaps(n);
  reportPicks(pickCount(n, sentences.count()));
  if (detailed) reportTopWords();
  report.path = kSentencePath;

  int32_t total = assemble(text, report.textLength, output, capacity);
  releaseCut(&cut);
  wordTable.releaseOccurrences();
  if (total < 0) {
    report.outOfMemory = true;
    report.path = kNoPath;
    report.emptyReason = kEmptyOutOfMemory;
    report.wholeLength = 0;
    return 0;
  }
  // A conclusion that does not fit is the whole summary all the same.
  if (extractLength > 0) report.wholeLength = extractLength;
  report.emptyReason = total > 0 ? kNotEmpty : emptyReason(n, asPercent);
  return total;
}

EmptyReason SummaryEngine::emptyReason(int32_t n, unsigned char asPercent) const {
  // Without a limit on the capacity there would be a summary.
  if (report.wholeLength > 0) return kEmptyCapacity;
  // There were sentences, but none was asked for.
  if (n <= 0 && sentences.count() > 0) return asPercent != 0 ? kEmptyPercent : kEmptyZeroSize;
  // Without a full stop that occurs twice the text was never cut.
  return report.fullStop < 0 ? kEmptyFewFullStops : kEmptyNoSentence;
}

bool SummaryEngine::cutOnly(char* text, RequestHook* hook) {
  beginReport();
  if (text == nullptr) return false;
  int32_t length = requestLength(text);
  // Too long for a request: summarize leaves such a text as it is.
  if (length < 0) {
    report.emptyReason = kEmptyTooLong;
    return true;
  }
  report.emptyReason = kEmptyCutOnly;
  report.breaks.count = removeLineBreaks(text, length);
  report.textLength = length - report.breaks.count;
  if (hook == nullptr) return true;
  // The cut summarize makes: the same arrays, entries and segmenter, so
  // the hook sees the same tokens. A failed segmentation leaves no token.
  int32_t* boundaries;
  uint16_t* tagBuffer;
  if (!allocateCut(static_cast<size_t>(length) + 1, &boundaries, &tagBuffer)) {
    report.outOfMemory = true;
    report.emptyReason = kEmptyOutOfMemory;
    return false;
  }
  int32_t entryCount = length + 1;
  segmentText(segmenter, text, boundaries, entryCount, tagBuffer);
  hook->documentReady(text, report.textLength, boundaries, entryCount);
  heapFree(heap, tagBuffer);
  heapFree(heap, boundaries);
  return true;
}

int32_t SummaryEngine::requestLength(const char* text) {
  size_t measured = std::strlen(text);
  if (measured >= 0x7FFFFFFFu || measured + 1 > static_cast<size_t>(-1) / sizeof(int32_t))
    return -1;
  return static_cast<int32_t>(measured);
}

bool SummaryEngine::cutAndCount(const char* text, int32_t length, CountedCut* cut) {
  if (!allocateCut(static_cast<size_t>(length) + 1, &cut->boundaries, &cut->tagBuffer)) {
    return false;
  }
  cut->entryCount = length + 1;
  // The tags are not read after segmentation, so their memory holds the
  // slots of the word tokens: each takes at least 3 bytes of the text, so
  // the entryCount / 2 entries that fit there are enough for real text.
  cut->slots = TokenSlots();
  cut->slots.entries = reinterpret_cast<int32_t*>(cut->tagBuffer);
  cut->slots.capacity = cut->entryCount / 2;
  // When segmentation fails the boundaries stay 0 and the passes find no
  // token; the request goes on.
  segmentAndCount(text, cut->entryCount, cut->boundaries, cut->tagBuffer, 1, &cut->slots);
  return true;
}

void SummaryEngine::releaseCut(CountedCut* cut) {
  heapFree(heap, cut->tagBuffer);
  heapFree(heap, cut->boundaries);
  cut->tagBuffer = nullptr;
  cut->boundaries = nullptr;
}

bool SummaryEngine::allocateCut(size_t entries, int32_t** boundaries, uint16_t** tagBuffer) {
  *boundaries = static_cast<int32_t*>(heapAlloc(heap, sizeof(int32_t) * entries, true));
  *tagBuffer = nullptr;
  if (*boundaries == nullptr) return false;
  *tagBuffer = static_cast<uint16_t*>(heapAlloc(heap, sizeof(uint16_t) * entries, false));
  if (*tagBuffer == nullptr) {
    heapFree(heap, *boundaries);
    *boundaries = nullptr;
    return false;
  }
  fillTags(*tagBuffer, entries);
  return true;
}

int32_t SummaryEngine::assemble(const char* text, int32_t textLength, char* output,
                                int32_t capacity, bool skipUnfit) {
  // Records left by an earlier request without a reset may point past this
  // text; such a record is skipped rather than read out of bounds.
  // A host may summarize in place (output == text) or into a buffer that
  // overlaps the text: then the summary is put together aside and moved in
  // at the end, so every sentence is read before any byte of it is written.
  char* assembly = output;
  int32_t room = capacity;
  if (overlaps(output, capacity, text, static_cast<size_t>(textLength) + 1)) {
    room = capacity < kMaxAssembled ? capacity : kMaxAssembled;
    assembly = static_cast<char*>(heapAlloc(heap, static_cast<size_t>(room), false));
    if (assembly == nullptr) return -1;
  }
  assembly[0] = '\0';
  int32_t total = 0;
  // Every pick that could be copied, to the first that does not fit and
  // beyond: the whole summary. It fits in 32 bits (kMaxAssembled).
  int32_t whole = 0;
  bool full = false;
  for (int32_t p = 0; p < report.pickCount; p++) {
    ReportPick& pick = report.picks[p];
    if (pick.start < 0 || pick.end > textLength || pick.start > pick.end) continue;
    int32_t sentenceLength = pick.end - pick.start;
    if (sentenceLength >= kMaxCopiedSentence) continue;
    whole += sentenceLength;
    // The first pick that does not fit ends the summary, unless the picks
    // after it may still go in.
    if (full || total + sentenceLength >= room) {
      full = !skipUnfit;
      continue;
    }
    std::memcpy(assembly + total, text + pick.start, static_cast<size_t>(sentenceLength));
    total += sentenceLength;
    assembly[total] = '\0';
    pick.copied = true;
  }
  report.wholeLength = whole;
  if (assembly != output) {
    std::memmove(output, assembly, static_cast<size_t>(total) + 1);
    heapFree(heap, assembly);
  }
  return total;
}

void SummaryEngine::beginReport() {
  releaseLineBreaks();
  report.path = kNoPath;
  report.outOfMemory = false;
  report.emptyReason = kEmptyRefused;
  report.fullStop = -1;
  report.wholeLength = 0;
  report.textLength = 0;
  report.extractStart = 0;
  report.firstRecord = sentences.count();
  report.recordEnd = sentences.count();
  report.pickCount = 0;
  report.countWordTotal = 0;
  report.spreadWordTotal = 0;
}

void SummaryEngine::releaseLineBreaks() {
  heapFree(heap, report.breaks.at);
  report.breaks.at = nullptr;
  report.breaks.count = 0;
  report.breaks.kept = false;
}

void SummaryEngine::reportPicks(int32_t k) {
  for (int32_t p = 0; p < k; p++) {
    ReportPick& pick = report.picks[p];
    const SentenceRecord& picked = selection.pick(p);
    pick.ordinal = picked.ordinal;
    pick.start = picked.start;
    pick.end = picked.end;
    pick.copied = false;
  }
  report.pickCount = k;
}

namespace {

// The listed words of `list`, as scoring counts them, into `words`.
template <typename Spread>
int32_t listedWords(const TopTenList& list, const WordTable& table, Spread spread,
                    ReportWord* words) {
  int32_t total = 0;
  for (const TopTenPosition& position : list.positions) {
    if (!positionListed(position)) continue;
    if (position.slot < 0 || position.slot >= kWordTableSize) continue;
    ReportWord& word = words[total++];
    word.slot = position.slot;
    word.count = table.entry(position.slot).count;
    word.spread = spread(position.slot);
  }
  return total;
}

}  // namespace

void SummaryEngine::reportTopWords() {
  // The splitting pass that just ended cached the spread of every word it
  // offered; a word listed by an earlier request (no reset) may have none.
  const uint32_t lastPass = splitting.lastPass();
  auto spread = [this, lastPass](int32_t slot) { return splitting.wordSpread(slot, lastPass); };
  report.countWordTotal = listedWords(topWords.byCount(), wordTable, spread, report.countWords);
  report.spreadWordTotal = listedWords(topWords.bySpread(), wordTable, spread, report.spreadWords);
}

}  // namespace velmora
