#include "api/report_keywords.h"

#include <cstdlib>
#include <cstring>

#include "words/segmenter_seam.h"

namespace velmora {

ReportKeywords::ReportKeywords()
    : wanted(0),
      state(kKeywordsNotAsked),
      count(0),
      engine(nullptr),
      tableTried(false),
      tableShared(false),
      sharedTable(nullptr),
      work(nullptr),
      textCount(0) {
  folder[0] = '\0';
  initIdfTable(&table);
}

ReportKeywords::~ReportKeywords() {
  beginDocument();
  std::free(work);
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

namespace {

// One text's cut, from the ordinary allocator.
struct Cut {
  int32_t* boundaries = nullptr;
  uint16_t* tags = nullptr;
  ~Cut() {
    std::free(boundaries);
    std::free(tags);
  }
};

// Cuts `text` (`length` bytes, the entry count of a structured text).
bool cutText(const Segmenter& segmenter, const char* text, int32_t length, Cut* cut) {
  size_t entries = static_cast<size_t>(length);
  cut->boundaries = static_cast<int32_t*>(std::calloc(entries, sizeof(int32_t)));
  cut->tags = static_cast<uint16_t*>(std::malloc(entries * sizeof(uint16_t)));
  if (cut->boundaries == nullptr || cut->tags == nullptr) return false;
  fillTags(cut->tags, entries);
  return segmentText(segmenter, text, cut->boundaries, length, cut->tags);
}

}  // namespace

void ReportKeywords::documentReady(const char* text, int32_t length, const int32_t* boundaries,
                                   int32_t entryCount) {
  if (wanted <= 0 || !tableReady()) return;

  KeywordSource sources[kMaxKeywordTexts + 1];
  Cut cuts[kMaxKeywordTexts + 1];
  int32_t sourceCount = 0;
  for (int32_t i = 0; i < textCount; i++) {
    int32_t textLength = static_cast<int32_t>(std::strlen(texts[i]));
    if (!cutText(engine->segmenter, texts[i], textLength, &cuts[sourceCount])) continue;
    sources[sourceCount] = KeywordSource{texts[i], static_cast<size_t>(textLength),
                                         cuts[sourceCount].boundaries, textLength, textWeights[i]};
    sourceCount++;
  }
  // The conclusion path did not cut the document: this is its only cut.
  if (boundaries == nullptr) {
    if (!cutText(engine->segmenter, text, length + 1, &cuts[sourceCount])) return;
    boundaries = cuts[sourceCount].boundaries;
    entryCount = length + 1;
  }
  sources[sourceCount++] =
      KeywordSource{text, static_cast<size_t>(length), boundaries, entryCount, 1};

  Keyword found[kMaxReportKeywords];
  int32_t k = wanted < kMaxReportKeywords ? wanted : kMaxReportKeywords;
  int32_t made =
      extractKeywords(sources, sourceCount, tableShared ? *sharedTable : table, work, found, k);
  if (made < 0) return;
  // The keywords point into texts the host may overwrite: keep their bytes.
  for (int32_t i = 0; i < made; i++) {
    std::memcpy(words[i], found[i].bytes, static_cast<size_t>(found[i].length));
    words[i][found[i].length] = '\0';
    lengths[i] = found[i].length;
    weights[i] = found[i].weight;
  }
  count = made;
  state = kKeywordsMade;
}

}  // namespace velmora
