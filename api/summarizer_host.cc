/*
 * Runs the five exported calls on one owned SummaryEngine. Initialize builds the engine once and
 * loads the dictionary at each call, Begin resets it for a document, AddStruData feeds structured
 * data to both the engine and the report keywords, and End or EndReport summarize. Begin,
 * AddStruData, End and EndReport return -1 while no engine exists, so calls made before Initialize
 * or after ShutDown change nothing. SetReportKeywords needs no engine and only sets how many
 * keywords later reports ask for.
 */
#include "api/summarizer_host.h"

#include <new>

#include "api/report_builder.h"
#include "platform/dictionary_folder.h"
#include "words/segmenter_seam.h"

namespace velmora {

SummarizerHost::SummarizerHost()
    : engine(nullptr),
      shared(nullptr),
      executablePathSource(executablePath),
      environmentPathSource(environmentPath),
      engineHeapLimitBytes(kHeapNoLimit),
      engineHeapAllocations(kHeapNoLimit) {}

SummarizerHost::~SummarizerHost() {}

// The engine is built before the folder is looked up, so a missing or bad folder still leaves an
// engine that Begin and AddStruData accept. When `shared` is set, the load goes through
// SharedResources, which accepts it while engine handles are open only if they use this same
// folder.
int32_t SummarizerHost::Initialize() {
  if (engine == nullptr) {
    SummaryEngine* created =
        new (std::nothrow) SummaryEngine(engineHeapLimitBytes, engineHeapAllocations);
    if (created == nullptr) return -1;
    // A half-built engine (no heap or no tables) is never kept.
    if (!created->usable()) {
      delete created;
      return -1;
    }
    engine = created;
  }
  char path[kPathBufferSize] = {0};
  if (!findDictionaryDirectory(path, sizeof(path), executablePathSource, environmentPathSource))
    return -1;
  // Keywords are attached before the load is tried, so a failed load still leaves them pointed at
  // the new folder; later reports then carry whatever that folder gives.
  keywords.attach(engine, path);
  bool loaded = shared != nullptr ? shared->loadForDefaultEngine(path) : loadDictionary(path);
  return loaded ? 0 : -1;
}

// Keywords are detached before the delete, while the engine they were attached to still exists.
int32_t SummarizerHost::ShutDown() {
  if (engine != nullptr) {
    keywords.detach();
    delete engine;
    engine = nullptr;
  }
  return 0;
}

int32_t SummarizerHost::Begin() {
  if (engine == nullptr) return -1;
  engine->reset();
  keywords.beginDocument();
  return 0;
}

int32_t SummarizerHost::AddStruData(const char* text, int32_t weight) {
  if (engine == nullptr) return -1;
  engine->addStructuredWords(text, weight);
  keywords.addStructured(text, weight);
  return 0;
}

int32_t SummarizerHost::End(char* text, char* output, int32_t capacity, int32_t summarySize,
                            unsigned char asPercent) {
  if (engine == nullptr) return -1;
  return engine->summarize(text, output, capacity, summarySize, asPercent);
}

// `*report` is cleared first, so every failing path leaves null there. Out of memory is checked
// before the result, so it wins even when summarize returned a length. buildReport reads the
// engine's state from this request and the keywords gathered during it.
int32_t SummarizerHost::EndReport(char* text, char* output, int32_t capacity, int32_t summarySize,
                                  unsigned char asPercent, VelmoraReport** report) {
  if (report != nullptr) *report = nullptr;
  if (engine == nullptr) return -1;
  // Keywords cost a request only when a report asks for them.
  bool withKeywords = report != nullptr && keywords.wanted > 0;
  keywords.beginRequest(withKeywords);
  int32_t result = engine->summarize(text, output, capacity, summarySize, asPercent,
                                     report != nullptr, withKeywords ? &keywords : nullptr);
  if (engine->report.outOfMemory) return VELMORA_OUT_OF_MEMORY;
  if (result < 0 || report == nullptr) return result;
  VelmoraReport* made = buildReport(*engine, result, keywords);
  if (made == nullptr) return VELMORA_OUT_OF_MEMORY;
  *report = made;
  return result;
}

// Example: 1000 stores kMaxReportKeywords and 2 stores 2. A count of 0 turns keywords off, because
// EndReport asks for them only when wanted is above 0.
int32_t SummarizerHost::SetReportKeywords(int32_t count) {
  if (count < 0) return -1;
  keywords.wanted = count < kMaxReportKeywords ? count : kMaxReportKeywords;
  return 0;
}

}  // namespace velmora
