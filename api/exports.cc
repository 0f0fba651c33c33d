// The five exports and the report extension. Each forwards to the one host object; nothing escapes
// into the host program: any exception becomes -1.
#define VELMORA_BUILDING
#include "api/report_builder.h"
#include "api/summarizer_host.h"
#include "velmora.h"

namespace {
velmora::SummarizerHost theHost;
}  // namespace

extern "C" {

VELMORA_API int32_t Velmora_Initialize(void) {
  try {
    return theHost.Initialize();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_ShutDown(void) {
  try {
    return theHost.ShutDown();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_Begin(void) {
  try {
    return theHost.Begin();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_AddStruData(const char* text, int32_t weight) {
  try {
    return theHost.AddStruData(text, weight);
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_End(char* text, char* output, int32_t capacity, int32_t summarySize,
                                unsigned char asPercent) {
  try {
    return theHost.End(text, output, capacity, summarySize, asPercent);
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_EndReport(char* text, char* output, int32_t capacity,
                                      int32_t summarySize, unsigned char asPercent,
                                      VelmoraReport** report) {
  try {
    return theHost.EndReport(text, output, capacity, summarySize, asPercent, report);
  } catch (...) {
    if (report != nullptr) *report = nullptr;
    return -1;
  }
}

VELMORA_API void Velmora_FreeReport(VelmoraReport* report) { velmora::freeReport(report); }

VELMORA_API int32_t Velmora_SetReportKeywords(int32_t count) {
  try {
    return theHost.SetReportKeywords(count);
  } catch (...) {
    return -1;
  }
}

}  // extern "C"
