// The exports. The five original ones and the report extension forward to
// the default engine's host object, one call at a time (DocumentTurns); the
// handle calls work on the host's own engines. Nothing escapes into the host
// program: any exception becomes a result code.
#define VELMORA_BUILDING
#include <cstdio>
#include <mutex>

#include "api/document_turns.h"
#include "api/engine_handle.h"
#include "api/keyword_request.h"
#include "api/report_builder.h"
#include "api/shared_resources.h"
#include "api/summarizer_host.h"
#include "velmora.h"

namespace {

// The library's one global: the default engine of the five exports, with the
// resources every engine of the process shares.
struct Library {
  // Members are declared in this order so that shared is built before host points at it and, since
  // they are destroyed in reverse, shared outlives host.
  velmora::SharedResources shared;
  velmora::SummarizerHost host;
  velmora::DocumentTurns turns;
  Library() { host.shared = &shared; }
};
// One object serves the whole process and is built when the library loads.
Library theLibrary;

// Why the calling thread's last Velmora_Open failed.
thread_local char openMessage[velmora::kOpenMessageSize];

}  // namespace

extern "C" {

// Each default-engine call holds the turns lock through `held` until it returns. Any exception,
// including one from taking the lock, becomes -1.
VELMORA_API int32_t Velmora_Initialize(void) {
  try {
    auto held = theLibrary.turns.call();
    return theLibrary.host.Initialize();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_ShutDown(void) {
  try {
    auto held = theLibrary.turns.call();
    // Finishing before the host's ShutDown lets a thread waiting in Velmora_Begin go on once this
    // call releases the lock; that thread then meets a host that is shut down.
    theLibrary.turns.finish();
    return theLibrary.host.ShutDown();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_Begin(void) {
  try {
    auto held = theLibrary.turns.call();
    // begin may wait on the condition variable, which gives up the lock meanwhile so the owning
    // thread's AddStruData and End calls can run. The host's Begin runs only once this thread has
    // its turn.
    theLibrary.turns.begin(held);
    return theLibrary.host.Begin();
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_AddStruData(const char* text, int32_t weight) {
  try {
    auto held = theLibrary.turns.call();
    return theLibrary.host.AddStruData(text, weight);
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_End(char* text, char* output, int32_t capacity, int32_t summarySize,
                                unsigned char asPercent) {
  try {
    auto held = theLibrary.turns.call();
    // The document is finished before the host's End, but a waiting Begin cannot resume until this
    // call lets go of the lock.
    theLibrary.turns.finish();
    return theLibrary.host.End(text, output, capacity, summarySize, asPercent);
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_EndReport(char* text, char* output, int32_t capacity,
                                      int32_t summarySize, unsigned char asPercent,
                                      VelmoraReport** report) {
  try {
    auto held = theLibrary.turns.call();
    theLibrary.turns.finish();
    return theLibrary.host.EndReport(text, output, capacity, summarySize, asPercent, report);
  } catch (...) {
    // After a failure the host finds a null report.
    if (report != nullptr) *report = nullptr;
    return -1;
  }
}

// Takes no turn, since it works on the given report alone.
VELMORA_API void Velmora_FreeReport(VelmoraReport* report) { velmora::freeReport(report); }

VELMORA_API int32_t Velmora_SetReportKeywords(int32_t count) {
  try {
    auto held = theLibrary.turns.call();
    return theLibrary.host.SetReportKeywords(count);
  } catch (...) {
    return -1;
  }
}

VELMORA_API int32_t Velmora_Open(const char* dictionaryFolder, int32_t encoding,
                                 VelmoraEngine** engine) {
  try {
    // The first open may load the dictionary: not while the default engine
    // is in a call that cuts.
    auto held = theLibrary.turns.call();
    // Failure reasons go to openMessage, which is per thread, so Velmora_ErrorMessage(nullptr)
    // tells each thread about its own last failed open.
    return velmora::openEngine(&theLibrary.shared, dictionaryFolder, encoding, engine, openMessage);
  } catch (...) {
    if (engine != nullptr) *engine = nullptr;
    std::snprintf(openMessage, sizeof(openMessage), "memory ran out while opening an engine");
    return VELMORA_OUT_OF_MEMORY;
  }
}

VELMORA_API int32_t Velmora_Summarize(VelmoraEngine* engine, const char* text, int32_t length,
                                      const VelmoraStructText* structs, int32_t structCount,
                                      int32_t summarySize, unsigned char asPercent, char* output,
                                      int32_t capacity) {
  // The handle calls take no turn. A keyword count of 0 and a null report ask for a plain summary.
  return velmora::summarizeWithEngine(engine, text, length, structs, structCount, summarySize,
                                      asPercent, 0, output, capacity, nullptr);
}

VELMORA_API int32_t Velmora_SummarizeReport(VelmoraEngine* engine, const char* text, int32_t length,
                                            const VelmoraStructText* structs, int32_t structCount,
                                            int32_t summarySize, unsigned char asPercent,
                                            int32_t keywordCount, char* output, int32_t capacity,
                                            VelmoraReport** report) {
  return velmora::summarizeWithEngine(engine, text, length, structs, structCount, summarySize,
                                      asPercent, keywordCount, output, capacity, report);
}

VELMORA_API int32_t Velmora_Keywords(VelmoraEngine* engine, const char* text, int32_t length,
                                     const VelmoraStructText* structs, int32_t structCount,
                                     int32_t method, int32_t count, const char* allowTags,
                                     VelmoraReport** report) {
  return velmora::keywordsWithEngine(engine, text, length, structs, structCount, method, count,
                                     allowTags, report);
}

VELMORA_API const char* Velmora_ErrorMessage(const VelmoraEngine* engine) {
  // A null engine is answered with the calling thread's last open failure.
  return engine != nullptr ? engine->message : openMessage;
}

VELMORA_API int32_t Velmora_EmptyReason(const VelmoraEngine* engine, int32_t* needed) {
  return velmora::emptyReason(engine, needed);
}

VELMORA_API const char* Velmora_EmptyReasonText(int32_t code) {
  return velmora::emptyReasonText(code);
}

VELMORA_API int32_t Velmora_SetMode(VelmoraEngine* engine, int32_t mode) {
  return velmora::setMode(engine, mode);
}

VELMORA_API void Velmora_Close(VelmoraEngine* engine) {
  try {
    // Any exception from closing is dropped, since Close returns nothing.
    velmora::closeEngine(engine);
  } catch (...) {
  }
}

}  // extern "C"
