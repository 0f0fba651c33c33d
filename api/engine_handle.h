// VelmoraEngine: what a host holds for each engine of its own (the handle
// calls of velmora.h). It owns a SummaryEngine with its keyword state, the
// working copies of a request's text in GBK, and its last call's message
// and empty summary's reason. The dictionary and keyword table are the
// process's, shared through SharedResources.
//
// Every function here catches what the standard library throws (memory
// running out) and returns a result code: nothing escapes into the host.
#ifndef VELMORA_API_ENGINE_HANDLE_H_
#define VELMORA_API_ENGINE_HANDLE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/report_keywords.h"
#include "api/shared_resources.h"
#include "engine/summary_engine.h"
#include "velmora.h"

struct VelmoraEngine {
  velmora::SharedResources* shared = nullptr;
  velmora::SummaryEngine* engine = nullptr;
  velmora::ReportKeywords keywords;
  int32_t encoding = VELMORA_GBK;
  char folder[velmora::kPathBufferSize] = {0};
  bool keywordTableFetched = false;
  // The request's text in GBK, with its NUL: the engine removes line breaks
  // in place, so it never works on the host's bytes.
  std::string text;
  // A UTF-8 engine's: a structured text in GBK, the GBK summary, its UTF-8
  // form, and for each GBK byte of the text the offset of its character in
  // the host's text (one more entry closes it).
  std::string structText;
  std::string gbkOutput;
  std::string utf8Output;
  std::vector<int32_t> origin;
  // Velmora_ErrorMessage: the last failure, or why the last summary is
  // empty.
  char message[512] = {0};
  // Velmora_EmptyReason's answer for the last call.
  int32_t emptyReason = VELMORA_EMPTY_REFUSED;
  int32_t neededBytes = 0;
};

namespace velmora {

// The largest message of a failed open, per thread.
inline constexpr size_t kOpenMessageSize = 512;

// Velmora_Open: a new engine in *engine, or a code with null there and the
// reason in `message` (kOpenMessageSize bytes).
int32_t openEngine(SharedResources* shared, const char* dictionaryFolder, int32_t encoding,
                   VelmoraEngine** engine, char* message);

// Velmora_Summarize and Velmora_SummarizeReport (with `report` null for
// the first).
int32_t summarizeWithEngine(VelmoraEngine* engine, const char* text, int32_t length,
                            const VelmoraStructText* structs, int32_t structCount,
                            int32_t summarySize, unsigned char asPercent, int32_t keywordCount,
                            char* output, int32_t capacity, VelmoraReport** report);

void closeEngine(VelmoraEngine* engine);

// Velmora_SetMode.
int32_t setMode(VelmoraEngine* engine, int32_t mode);

// Velmora_EmptyReason.
int32_t emptyReason(const VelmoraEngine* engine, int32_t* needed);

}  // namespace velmora

#endif  // VELMORA_API_ENGINE_HANDLE_H_
