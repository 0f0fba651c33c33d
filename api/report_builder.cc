/*
 * Builds the host's report as one malloc'd block: a VelmoraReport header, then aligned sections
 * for word entries, sentences, word texts, keywords, keyword texts and tags, with every pointer in
 * the header aimed into that same block so that a single free releases it all. buildReport fills
 * it from the engine's last request and maps offsets back into the host's text through the
 * request's line breaks. utf8FormOfReport lays out a second block from a GBK report, moving
 * offsets through an origin table and converting texts to UTF-8. The file also maps internal empty
 * reasons to public codes and to their sentences.
 */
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

// Rounds up to the next multiple of kAlign; with kAlign 8, 13 gives 20 / 8 * 8 = 16, and 16 stays
// 16.
size_t aligned(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

// Copies the report's words into `out`, their texts to `*chars`.
int32_t copyWords(const SummaryEngine& engine, const ReportWord* words, int32_t total,
                  VelmoraWord* out, char** chars) {
  // Each text is copied with its NUL, capped at kWordTextSize - 1 bytes, and the shared cursor
  // moves past it, so the caller reserves kWordTextSize bytes per word.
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
  // Returned so the caller can store the count and start the next list right after this one.
  return total;
}

}  // namespace

// Only the sentence and reader paths list sentences; any other path leaves placeOf empty, so the
// report carries no sentences.
VelmoraReport* buildReport(const SummaryEngine& engine, int32_t summaryLength,
                           const ReportKeywords& keywords) {
  const RequestReport& report = engine.report;
  const LineBreaks& breaks = report.breaks;
  const bool reader = report.path == kReaderPath;
  // Every record of the request, but the reader's headings: they are no
  // sentences. A record's place in the report, or -1 when it has none.
  std::vector<int32_t> placeOf;
  // Counts the listed sentences. For records 5 to 9 with a reader heading at 7, placeOf becomes
  // {0, 1, -1, 2, 3} and records ends at 4.
  int32_t records = 0;
  if (report.path == kSentencePath || reader) {
    placeOf.assign(static_cast<size_t>(report.recordEnd - report.firstRecord), -1);
    for (int32_t r = report.firstRecord; r < report.recordEnd; r++) {
      if (!reader || !engine.readerCut.heading(r)) placeOf[r - report.firstRecord] = records++;
    }
  }
  // Count words and spread words share one entry array and one text area, count words first.
  const int32_t words = report.countWordTotal + report.spreadWordTotal;

  // Byte offsets of each section inside the block; the keyword text and tag sections hold chars,
  // so their starts are not aligned.
  const size_t wordsAt = aligned(sizeof(VelmoraReport));
  const size_t sentencesAt = aligned(wordsAt + sizeof(VelmoraWord) * static_cast<size_t>(words));
  const size_t charsAt =
      aligned(sentencesAt + sizeof(VelmoraSentence) * static_cast<size_t>(records));
  // Keywords are carried only when they were made; otherwise their three sections take no bytes.
  const int32_t keywordCount = keywords.state == kKeywordsMade ? keywords.count : 0;
  const size_t keywordsAt = aligned(charsAt + static_cast<size_t>(words) * kWordTextSize);
  const size_t keywordCharsAt =
      keywordsAt + sizeof(VelmoraKeyword) * static_cast<size_t>(keywordCount);
  // Each keyword text gets kMaxWordLength + 1 bytes and each tag kPosTagSize bytes, whatever their
  // actual length.
  const size_t keywordTagsAt =
      keywordCharsAt + static_cast<size_t>(keywordCount) * (kMaxWordLength + 1);
  const size_t total = keywordTagsAt + static_cast<size_t>(keywordCount) * kPosTagSize;
  char* block = static_cast<char*>(std::malloc(total));
  if (block == nullptr) return nullptr;
  // Zeroing gives fields left unset their 0: the extract range off the conclusion path, picked and
  // copied of unpicked sentences, and each tag's last byte.
  std::memset(block, 0, total);

  VelmoraReport* out = reinterpret_cast<VelmoraReport*>(block);
  // Lets the host tell which layout of the header it received.
  out->size = static_cast<int32_t>(sizeof(VelmoraReport));
  out->path = report.path == kConclusionPath ? VELMORA_PATH_CONCLUSION
              : report.path == kSentencePath ? VELMORA_PATH_SENTENCES
              : reader                       ? VELMORA_PATH_READER
                                             : VELMORA_PATH_NONE;
  out->summaryLength = summaryLength;
  // The engine's length plus the breaks counted in its line-break map; the reader test expects
  // this to equal the host's strlen of its text.
  out->textLength = report.textLength + breaks.count;
  if (report.path == kConclusionPath) {
    // The conclusion's extract runs from its mapped start to the end of the host's text.
    out->extractStart = breaks.originalOffset(report.extractStart);
    out->extractEnd = out->textLength;
  }

  VelmoraSentence* sentences = reinterpret_cast<VelmoraSentence*>(block + sentencesAt);
  for (size_t i = 0; i < placeOf.size(); i++) {
    if (placeOf[i] < 0) continue;
    const SentenceRecord& record = engine.sentences[report.firstRecord + static_cast<int32_t>(i)];
    VelmoraSentence& sentence = sentences[placeOf[i]];
    // Starts and ends are mapped back through the break map, so the offsets index the host's text
    // rather than the engine's copy.
    sentence.start = breaks.originalOffset(record.start);
    sentence.end = breaks.originalEnd(record.end);
    sentence.score = record.score;
  }
  // This request's records are in its picks by ordinal, which is their index.
  for (int32_t p = 0; p < report.pickCount; p++) {
    const ReportPick& pick = report.picks[p];
    // Picks of records outside this request's range are skipped; the ones inside index placeOf by
    // ordinal minus firstRecord.
    if (pick.ordinal < report.firstRecord || pick.ordinal >= report.recordEnd) continue;
    const int32_t place = placeOf[pick.ordinal - report.firstRecord];
    // A reader heading has no slot, so its pick is not reported.
    if (place < 0) continue;
    VelmoraSentence& sentence = sentences[place];
    sentence.picked = 1;
    sentence.copied = pick.copied ? 1 : 0;
  }
  out->sentenceCount = records;
  // Null when nothing is listed, as on the conclusion path.
  out->sentences = records > 0 ? sentences : nullptr;

  VelmoraWord* wordList = reinterpret_cast<VelmoraWord*>(block + wordsAt);
  char* chars = block + charsAt;
  // Both calls advance the same chars cursor, so spread word texts follow the count word texts.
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
    // The stored keyword already ends in a NUL, so length + 1 bytes carry it along.
    std::memcpy(keywordChars, keywords.words[i], static_cast<size_t>(length) + 1);
    keywordList[i].word = keywordChars;
    keywordList[i].length = length;
    keywordList[i].weight = keywords.weights[i];
    keywordChars += length + 1;
  }
  char* keywordTags = block + keywordTagsAt;
  for (int32_t i = 0; i < keywordCount; i++) {
    // Copies one byte less than the slot; the last byte keeps its zero from the memset, so every
    // tag ends in a NUL.
    std::memcpy(keywordTags + i * kPosTagSize, keywords.tags[i].name, kPosTagSize - 1);
  }
  out->keywordCount = keywordCount;
  out->keywords = keywordCount > 0 ? keywordList : nullptr;
  out->keywordTags = keywordCount > 0 ? keywordTags : nullptr;
  out->keywordState = keywords.state == kKeywordsMade          ? VELMORA_KEYWORDS_MADE
                      : keywords.state == kKeywordsUnavailable ? VELMORA_KEYWORDS_UNAVAILABLE
                                                               : VELMORA_KEYWORDS_NOT_ASKED;
  out->emptyReason = emptyReasonCode(report.emptyReason);
  // The full summary's size with its NUL, 0 when there is none.
  out->neededBytes = neededBytes(report);
  return out;
}

// Texts are converted first so the total UTF-8 byte count is known before the block is allocated.
VelmoraReport* utf8FormOfReport(const VelmoraReport& gbk, const int32_t* origin,
                                int32_t summaryLength, int32_t textLength) {
  const int32_t wordCount = gbk.countWordCount + gbk.spreadWordCount;
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(wordCount + gbk.keywordCount));
  size_t charBytes = 0;
  // Each converted text is stored in order and reserves its size plus one byte for a NUL.
  auto convert = [&](const char* word, int32_t length) {
    texts.emplace_back();
    gbkToUtf8Text(word, static_cast<size_t>(length), &texts.back());
    charBytes += texts.back().size() + 1;
  };
  // The order here (count words, spread words, keywords) must match the order in which place
  // consumes texts below.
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
  const size_t tagsAt = keywordsAt + sizeof(VelmoraKeyword) * static_cast<size_t>(gbk.keywordCount);
  const size_t tagBytes =
      gbk.keywordTags != nullptr ? static_cast<size_t>(gbk.keywordCount) * kPosTagSize : 0;
  const size_t charsAt = tagsAt + tagBytes;
  // calloc zeroes the block, which supplies the NUL after each text, since place writes none.
  char* block = static_cast<char*>(std::calloc(1, charsAt + charBytes));
  if (block == nullptr) return nullptr;

  VelmoraReport* out = reinterpret_cast<VelmoraReport*>(block);
  *out = gbk;
  out->summaryLength = summaryLength;
  out->textLength = textLength;
  if (gbk.path == VELMORA_PATH_CONCLUSION) {
    // origin has one entry past the last GBK byte, so an end offset equal to the GBK length still
    // maps.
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
  // Consumes the next converted text, points the entry at its copy and sets its UTF-8 length.
  auto place = [&](const char** word, int32_t* length) {
    const std::string& text = texts[next++];
    std::memcpy(chars, text.data(), text.size());
    *word = chars;
    *length = static_cast<int32_t>(text.size());
    chars += text.size() + 1;
  };
  VelmoraWord* words = reinterpret_cast<VelmoraWord*>(block + wordsAt);
  for (int32_t i = 0; i < wordCount; i++) {
    // Count and spread words are merged into one array, spread words after count words.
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
  // The tags are ASCII: the same bytes in either encoding.
  if (tagBytes > 0) std::memcpy(block + tagsAt, gbk.keywordTags, tagBytes);
  out->keywordTags = tagBytes > 0 ? block + tagsAt : nullptr;
  return out;
}

void freeReport(VelmoraReport* report) { std::free(report); }

// kEmptyRefused, and any value the switch does not list, give VELMORA_EMPTY_REFUSED.
int32_t emptyReasonCode(EmptyReason reason) {
  switch (reason) {
    case kNotEmpty:
      return VELMORA_EMPTY_NONE;
    case kEmptyNoSentence:
      return VELMORA_EMPTY_NO_SENTENCE;
    case kEmptyFewFullStops:
      return VELMORA_EMPTY_FEW_FULL_STOPS;
    case kEmptyNoText:
      return VELMORA_EMPTY_NO_TEXT;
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

namespace {

// The sentence of each VELMORA_EMPTY_* code, by its value: the one place
// they are written. Hosts print them after "empty summary: ", so each is a
// clause without a capital or a full stop.
const char* const kEmptyReasonTexts[] = {
    "",  // VELMORA_EMPTY_NONE
    "no conclusion section, and no sentence of 41 to 1023 GBK bytes ends in the document's full "
    "stop",
    "its first sentence, or its conclusion section, does not fit the output's capacity",
    "the percentage asked for of the document's sentences rounds down to none",
    "no sentence was asked for (a size of 0 or less)",
    "the text is longer than 2147483646 bytes: nothing was read",
    "memory ran out: the request could not get its working memory",
    "keywords alone were asked for: no summary is made",
    "the request failed, or none was made",
    "no full stop occurs twice in the text, and the exact mode cuts sentences only at one that "
    "does",
    "the text holds no sentence: it is blank, or only marks and spaces",
};
// The table is indexed by code value, so its entries must keep the order of the codes, with one
// for each code from 0 to VELMORA_EMPTY_NO_TEXT.
static_assert(sizeof(kEmptyReasonTexts) / sizeof(kEmptyReasonTexts[0]) == VELMORA_EMPTY_NO_TEXT + 1,
              "a sentence for every code");

}  // namespace

const char* emptyReasonText(int32_t code) {
  const int32_t count =
      static_cast<int32_t>(sizeof(kEmptyReasonTexts) / sizeof(kEmptyReasonTexts[0]));
  // Codes outside the table, such as -1, give null.
  return code >= 0 && code < count ? kEmptyReasonTexts[code] : nullptr;
}

}  // namespace velmora
