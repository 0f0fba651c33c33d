#include "api/report_builder.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/text_encoding.h"

namespace velmora {

namespace {

// Sections of the block start on this boundary.
const size_t kAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);

size_t aligned(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// Copies the report's words into `out`, their texts to `*chars`.
int32_t copyWords(const SummaryEngine& engine, const ReportWord* words, int32_t total,
                  VelmoraWord* out, char** chars) {
  for (int32_t i = 0; i < total; i++) {
    const char* text = engine.wordTable.entry(words[i].slot).text;
    size_t length = 0;
    while (length + 1 < kWordTextSize && text[length] != '\0') length++;
    std::memcpy(*chars, text, length);
    (*chars)[length] = '\0';
    out[i].word = *chars;
    out[i].length = static_cast<int32_t>(length);
    out[i].count = words[i].count;
    out[i].spread = words[i].spread;
    *chars += length + 1;
  }
  return total;
}

}  // namespace

VelmoraReport* buildReport(const SummaryEngine& engine, int32_t summaryLength,
                           const ReportKeywords& keywords) {
  const RequestReport& report = engine.report;
  const LineBreaks& breaks = report.breaks;
  const int32_t records = report.path == kSentencePath ? report.recordEnd - report.firstRecord : 0;
  const int32_t words = report.countWordTotal + report.spreadWordTotal;

  const size_t wordsAt = aligned(sizeof(VelmoraReport));
  const size_t sentencesAt = aligned(wordsAt + sizeof(VelmoraWord) * static_cast<size_t>(words));
  const size_t charsAt =
      aligned(sentencesAt + sizeof(VelmoraSentence) * static_cast<size_t>(records));
  const int32_t keywordCount = keywords.state == kKeywordsMade ? keywords.count : 0;
  const size_t keywordsAt = aligned(charsAt + static_cast<size_t>(words) * kWordTextSize);
  const size_t keywordCharsAt =
      keywordsAt + sizeof(VelmoraKeyword) * static_cast<size_t>(keywordCount);
  const size_t total = keywordCharsAt + static_cast<size_t>(keywordCount) * (kMaxWordLength + 1);
  char* block = static_cast<char*>(std::malloc(total));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, total);

  VelmoraReport* out = reinterpret_cast<VelmoraReport*>(block);
  out->size = static_cast<int32_t>(sizeof(VelmoraReport));
  out->path = report.path == kConclusionPath ? VELMORA_PATH_CONCLUSION
              : report.path == kSentencePath ? VELMORA_PATH_SENTENCES
                                             : VELMORA_PATH_NONE;
  out->summaryLength = summaryLength;
  out->textLength = report.textLength + breaks.count;
  if (report.path == kConclusionPath) {
    out->extractStart = breaks.originalOffset(report.extractStart);
    out->extractEnd = out->textLength;
  }

  VelmoraSentence* sentences = reinterpret_cast<VelmoraSentence*>(block + sentencesAt);
  for (int32_t i = 0; i < records; i++) {
    const SentenceRecord& record = engine.sentences[report.firstRecord + i];
    sentences[i].start = breaks.originalOffset(record.start);
    sentences[i].end = breaks.originalEnd(record.end);
    sentences[i].score = record.score;
  }
  // This request's records are in its picks by ordinal, which is their index.
  for (int32_t p = 0; p < report.pickCount; p++) {
    const ReportPick& pick = report.picks[p];
    if (pick.ordinal < report.firstRecord || pick.ordinal >= report.recordEnd) continue;
    VelmoraSentence& sentence = sentences[pick.ordinal - report.firstRecord];
    sentence.picked = 1;
    sentence.copied = pick.copied ? 1 : 0;
  }
  out->sentenceCount = records;
  out->sentences = records > 0 ? sentences : nullptr;

  VelmoraWord* wordList = reinterpret_cast<VelmoraWord*>(block + wordsAt);
  char* chars = block + charsAt;
  out->countWordCount =
      copyWords(engine, report.countWords, report.countWordTotal, wordList, &chars);
  out->countWords = out->countWordCount > 0 ? wordList : nullptr;
  VelmoraWord* spreadList = wordList + out->countWordCount;
  out->spreadWordCount =
      copyWords(engine, report.spreadWords, report.spreadWordTotal, spreadList, &chars);
  out->spreadWords = out->spreadWordCount > 0 ? spreadList : nullptr;
  VelmoraKeyword* keywordList = reinterpret_cast<VelmoraKeyword*>(block + keywordsAt);
  char* keywordChars = block + keywordCharsAt;
  for (int32_t i = 0; i < keywordCount; i++) {
    const int32_t length = keywords.lengths[i];
    std::memcpy(keywordChars, keywords.words[i], static_cast<size_t>(length) + 1);
    keywordList[i].word = keywordChars;
    keywordList[i].length = length;
    keywordList[i].weight = keywords.weights[i];
    keywordChars += length + 1;
  }
  out->keywordCount = keywordCount;
  out->keywords = keywordCount > 0 ? keywordList : nullptr;
  out->keywordState = keywords.state == kKeywordsMade          ? VELMORA_KEYWORDS_MADE
                      : keywords.state == kKeywordsUnavailable ? VELMORA_KEYWORDS_UNAVAILABLE
                                                               : VELMORA_KEYWORDS_NOT_ASKED;
  out->emptyReason = emptyReasonCode(report.emptyReason);
  out->neededBytes = neededBytes(report);
  return out;
}

VelmoraReport* utf8FormOfReport(const VelmoraReport& gbk, const int32_t* origin,
                                int32_t summaryLength, int32_t textLength) {
  const int32_t wordCount = gbk.countWordCount + gbk.spreadWordCount;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(wordCount + gbk.keywordCount));
  size_t charBytes = 0;
  auto convert = [&](const char* word, int32_t length) {
    texts.emplace_back();
    gbkToUtf8Text(word, static_cast<size_t>(length), &texts.back());
    charBytes += texts.back().size() + 1;
  };
  for (int32_t i = 0; i < gbk.countWordCount; i++)
    convert(gbk.countWords[i].word, gbk.countWords[i].length);
  for (int32_t i = 0; i < gbk.spreadWordCount; i++)
    convert(gbk.spreadWords[i].word, gbk.spreadWords[i].length);
  for (int32_t i = 0; i < gbk.keywordCount; i++)
    convert(gbk.keywords[i].word, gbk.keywords[i].length);

  const size_t wordsAt = aligned(sizeof(VelmoraReport));
  const size_t sentencesAt =
      aligned(wordsAt + sizeof(VelmoraWord) * static_cast<size_t>(wordCount));
  const size_t keywordsAt =
      aligned(sentencesAt + sizeof(VelmoraSentence) * static_cast<size_t>(gbk.sentenceCount));
  const size_t charsAt =
      keywordsAt + sizeof(VelmoraKeyword) * static_cast<size_t>(gbk.keywordCount);
  char* block = static_cast<char*>(std::calloc(1, charsAt + charBytes));
  if (block == nullptr) return nullptr;

  VelmoraReport* out = reinterpret_cast<VelmoraReport*>(block);
  *out = gbk;
  out->summaryLength = summaryLength;
  out->textLength = textLength;
  if (gbk.path == VELMORA_PATH_CONCLUSION) {
    out->extractStart = origin[gbk.extractStart];
    out->extractEnd = origin[gbk.extractEnd];
  }
  VelmoraSentence* sentences = reinterpret_cast<VelmoraSentence*>(block + sentencesAt);
  for (int32_t i = 0; i < gbk.sentenceCount; i++) {
    sentences[i] = gbk.sentences[i];
    sentences[i].start = origin[gbk.sentences[i].start];
    sentences[i].end = origin[gbk.sentences[i].end];
  }
  out->sentences = gbk.sentenceCount > 0 ? sentences : nullptr;

  char* chars = block + charsAt;
  size_t next = 0;
  auto place = [&](const char** word, int32_t* length) {
    const std::string& text = texts[next++];
    std::memcpy(chars, text.data(), text.size());
    *word = chars;
    *length = static_cast<int32_t>(text.size());
    chars += text.size() + 1;
  };
  VelmoraWord* words = reinterpret_cast<VelmoraWord*>(block + wordsAt);
  for (int32_t i = 0; i < wordCount; i++) {
    words[i] = i < gbk.countWordCount ? gbk.countWords[i] : gbk.spreadWords[i - gbk.countWordCount];
    place(&words[i].word, &words[i].length);
  }
  out->countWords = gbk.countWordCount > 0 ? words : nullptr;
  out->spreadWords = gbk.spreadWordCount > 0 ? words + gbk.countWordCount : nullptr;
  VelmoraKeyword* keywords = reinterpret_cast<VelmoraKeyword*>(block + keywordsAt);
  for (int32_t i = 0; i < gbk.keywordCount; i++) {
    keywords[i] = gbk.keywords[i];
    place(&keywords[i].word, &keywords[i].length);
  }
  out->keywords = gbk.keywordCount > 0 ? keywords : nullptr;
  return out;
}

void freeReport(VelmoraReport* report) { std::free(report); }

int32_t emptyReasonCode(EmptyReason reason) {
  switch (reason) {
    case kNotEmpty:
      return VELMORA_EMPTY_NONE;
    case kEmptyNoSentence:
      return VELMORA_EMPTY_NO_SENTENCE;
    case kEmptyCapacity:
      return VELMORA_EMPTY_CAPACITY;
    case kEmptyPercent:
      return VELMORA_EMPTY_PERCENT;
    case kEmptyZeroSize:
      return VELMORA_EMPTY_ZERO_SIZE;
    case kEmptyTooLong:
      return VELMORA_EMPTY_TOO_LONG;
    case kEmptyOutOfMemory:
      return VELMORA_EMPTY_OUT_OF_MEMORY;
    case kEmptyCutOnly:
      return VELMORA_EMPTY_KEYWORDS_ONLY;
    case kEmptyRefused:
      break;
  }
  return VELMORA_EMPTY_REFUSED;
}

}  // namespace velmora
