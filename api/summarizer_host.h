// SummarizerHost: the one object behind the five exports. It owns at most
// one SummaryEngine, from Initialize to ShutDown.
#ifndef VELMORA_API_SUMMARIZER_HOST_H_
#define VELMORA_API_SUMMARIZER_HOST_H_

#include <cstddef>
#include <cstdint>

#include "api/report_keywords.h"
#include "api/shared_resources.h"
#include "engine/summary_engine.h"
#include "platform/dictionary_folder.h"
#include "velmora.h"

namespace velmora {

class SummarizerHost {
 public:
  SummarizerHost();
  // Leaves the engine alone: an engine the host did not shut down keeps its
  // memory until the process ends.
  virtual ~SummarizerHost();

  // Creates the engine if there is none, then loads the dictionary from the
  // folder findDictionaryDirectory names (VELMORA_DICT_DIR, else "system"
  // beside the executable). 0 on success, -1 otherwise; an engine, once
  // created, stays.
  virtual int32_t Initialize();
  // Destroys the engine, if any. Always 0.
  virtual int32_t ShutDown();
  // Resets the engine for a new document; -1 without an engine.
  virtual int32_t Begin();
  // Adds structured data; 0, or -1 without an engine.
  virtual int32_t AddStruData(const char* text, int32_t weight);
  // Summarizes a document; its length, or -1 (no engine, or refused input).
  virtual int32_t End(char* text, char* output, int32_t capacity, int32_t summarySize,
                      unsigned char asPercent);
  // The same, with VELMORA_OUT_OF_MEMORY when the engine could not get the
  // request's memory, and a new report in `*report` on success when
  // `report` is not null (null there otherwise).
  virtual int32_t EndReport(char* text, char* output, int32_t capacity, int32_t summarySize,
                            unsigned char asPercent, VelmoraReport** report);
  // Sets the keywords later reports carry (0 to kMaxReportKeywords; more is
  // taken as the most). 0, or -1 for a negative count, which changes nothing.
  virtual int32_t SetReportKeywords(int32_t count);

  SummaryEngine* engine;
  ReportKeywords keywords;
  // The process's shared dictionary, which engine handles use too; null
  // (tests) loads straight into the segmenter.
  SharedResources* shared;

  // Test seams, fixed for the library's own host object: where the
  // executable path and the environment come from, and a cap on a new
  // engine's heap.
  ExecutablePathFunction executablePathSource;
  EnvironmentPathFunction environmentPathSource;
  size_t engineHeapLimitBytes;
  size_t engineHeapAllocations;
};

}  // namespace velmora

#endif  // VELMORA_API_SUMMARIZER_HOST_H_
