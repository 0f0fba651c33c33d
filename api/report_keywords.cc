#include "api/report_keywords.h"

#include <cstdlib>
#include <cstring>

#include "words/segmenter_seam.h"

namespace velmora {

ReportKeywords::ReportKeywords()
    : wanted(0),
      method(kKeywordsTfIdf),
      allow(),
      state(kKeywordsNotAsked),
      count(0),
      engine(nullptr),
      tableTried(false),
      tableShared(false),
      sharedTable(nullptr),
      work(nullptr),
      rankWork(nullptr),
      textCount(0) {
  folder[0] = '\0';
  initIdfTable(&table);
}

ReportKeywords::~ReportKeywords() {
  beginDocument();
  std::free(work);
  std::free(rankWork);
}

void ReportKeywords::attach(SummaryEngine* attached, const char* dictionaryFolder) {
  // Another engine or another folder: the table is looked for again.
  if (attached != engine || std::strcmp(folder, dictionaryFolder) != 0) detach();
  engine = attached;
  std::strncpy(folder, dictionaryFolder, sizeof(folder) - 1);
  folder[sizeof(folder) - 1] = '\0';
}

void ReportKeywords::detach() {
  // The table's blocks belong to the engine's heap, which goes with it.
  if (engine != nullptr && table.data != nullptr) releaseIdfTable(engine->heap, &table);
  initIdfTable(&table);
  tableTried = false;
  engine = nullptr;
}

void ReportKeywords::useSharedTable(const IdfTable* shared) {
  tableShared = true;
  sharedTable = shared;
}

void ReportKeywords::beginDocument() {
  for (int32_t i = 0; i < textCount; i++) std::free(texts[i]);
  textCount = 0;
}

void ReportKeywords::addStructured(const char* text, int32_t weight) {
  if (wanted <= 0 || text == nullptr || textCount >= kMaxKeywordTexts) return;
  size_t length = std::strlen(text);
  // Longer texts are not titles; the engine's own limit is far below this.
  if (length <= 1 || length > 0xFFFF) return;
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, text, length + 1);
  texts[textCount] = copy;
  textWeights[textCount] = weight;
  textCount++;
}

bool ReportKeywords::tableReady() {
  if (tableShared) {
    if (sharedTable == nullptr) return false;
  } else if (!tableTried && engine != nullptr) {
    tableTried = true;
    if (loadIdfTable(folder, engine->heap, &table) != kIdfLoaded) initIdfTable(&table);
  }
  if (!tableShared && table.data == nullptr) return false;
  if (work == nullptr) work = static_cast<KeywordWork*>(std::calloc(1, sizeof(KeywordWork)));
  return work != nullptr;
}

int32_t ReportKeywords::extract(const KeywordSource* sources, int32_t sourceCount, Keyword* found,
                                int32_t k) {
  const IdfTable& idf = tableShared ? *sharedTable : table;
  if (method != kKeywordsTextRank) {
    return extractKeywords(sources, sourceCount, idf, work, found, k, &allow);
  }
  // About 5 MB, only for engines that rank.
  if (rankWork == nullptr) {
    rankWork = static_cast<TextRankWork*>(std::calloc(1, sizeof(TextRankWork)));
    if (rankWork == nullptr) return -1;
  }
  return textRankKeywords(sources, sourceCount, idf, &allow, rankWork, found, k);
}

namespace {

// One text's cut, from the ordinary allocator.
struct Cut {
  int32_t* boundaries = nullptr;
  uint16_t* tags = nullptr;
  TaggedToken* tokens = nullptr;
  PosTag* posTags = nullptr;
  int32_t entryCount = 0;
  ~Cut() {
    std::free(boundaries);
    std::free(tags);
    std::free(tokens);
    std::free(posTags);
  }
};

// Cuts `text` (`length` bytes, the entry count of a structured text).
bool cutText(const Segmenter& segmenter, const char* text, int32_t length, Cut* cut) {
  size_t entries = static_cast<size_t>(length);
  cut->boundaries = static_cast<int32_t*>(std::calloc(entries, sizeof(int32_t)));
  cut->tags = static_cast<uint16_t*>(std::malloc(entries * sizeof(uint16_t)));
  if (cut->boundaries == nullptr || cut->tags == nullptr) return false;
  fillTags(cut->tags, entries);
  cut->entryCount = length;
  return segmentText(segmenter, text, cut->boundaries, length, cut->tags);
}

// Cuts the `length` bytes of `text` with POS tags into a boundary list and
// each entry's tag.
bool cutTagged(const char* text, int32_t length, Cut* cut) {
  size_t room = length > 0 ? static_cast<size_t>(length) : 1;
  cut->tokens = static_cast<TaggedToken*>(std::malloc(room * sizeof(TaggedToken)));
  cut->boundaries = static_cast<int32_t*>(std::calloc(room, sizeof(int32_t)));
  cut->posTags = static_cast<PosTag*>(std::calloc(room, sizeof(PosTag)));
  if (cut->tokens == nullptr || cut->boundaries == nullptr || cut->posTags == nullptr) return false;
  int32_t count = segmentTagged(text, length, cut->tokens, static_cast<int32_t>(room));
  if (count < 0 || static_cast<size_t>(count) > room) return false;
  int32_t end = 0;
  for (int32_t i = 0; i < count; i++) {
    // The default cut's tokens follow each other with no gap.
    if (cut->tokens[i].start != end) return false;
    end = cut->tokens[i].end;
    cut->boundaries[i] = end;
    cut->posTags[i] = cut->tokens[i].tag;
    cut->posTags[i].name[kPosTagSize - 1] = '\0';
  }
  cut->entryCount = count;
  return true;
}

}  // namespace

void ReportKeywords::documentReady(const char* text, int32_t length, const int32_t* boundaries,
                                   int32_t entryCount) {
  if (wanted <= 0 || !tableReady()) return;

  // TextRank and a tag filter read tags, which only a cut of their own has.
  const bool tagged = method == kKeywordsTextRank || allow.count > 0;
  KeywordSource sources[kMaxKeywordTexts + 1];
  Cut cuts[kMaxKeywordTexts + 1];
  int32_t sourceCount = 0;
  for (int32_t i = 0; i < textCount; i++) {
    int32_t textLength = static_cast<int32_t>(std::strlen(texts[i]));
    Cut& cut = cuts[sourceCount];
    bool cutMade = tagged ? cutTagged(texts[i], textLength, &cut)
                          : cutText(engine->segmenter, texts[i], textLength, &cut);
    if (!cutMade) continue;
    sources[sourceCount] = KeywordSource{texts[i],       static_cast<size_t>(textLength),
                                         cut.boundaries, cut.entryCount,
                                         textWeights[i], cut.posTags};
    sourceCount++;
  }
  const PosTag* documentTags = nullptr;
  if (tagged) {
    if (!cutTagged(text, length, &cuts[sourceCount])) return;
    boundaries = cuts[sourceCount].boundaries;
    entryCount = cuts[sourceCount].entryCount;
    documentTags = cuts[sourceCount].posTags;
  } else if (boundaries == nullptr) {
    // The conclusion path did not cut the document: this is its only cut.
    if (!cutText(engine->segmenter, text, length + 1, &cuts[sourceCount])) return;
    boundaries = cuts[sourceCount].boundaries;
    entryCount = length + 1;
  }
  sources[sourceCount++] =
      KeywordSource{text, static_cast<size_t>(length), boundaries, entryCount, 1, documentTags};

  Keyword found[kMaxReportKeywords];
  int32_t k = wanted < kMaxReportKeywords ? wanted : kMaxReportKeywords;
  int32_t made = extract(sources, sourceCount, found, k);
  if (made < 0) return;
  // The keywords point into texts the host may overwrite: keep their bytes.
  for (int32_t i = 0; i < made; i++) {
    std::memcpy(words[i], found[i].bytes, static_cast<size_t>(found[i].length));
    words[i][found[i].length] = '\0';
    lengths[i] = found[i].length;
    weights[i] = found[i].weight;
    tags[i] = found[i].tag != nullptr ? *found[i].tag : PosTag{};
  }
  count = made;
  state = kKeywordsMade;
}

}  // namespace velmora
