// A host object of the test's own, whose engine heap can be capped, and the
// document cycle that the out-of-memory and heap-growth tests repeat.
#ifndef VELMORA_TESTS_ROBUSTNESS_CAPPED_HOST_H_
#define VELMORA_TESTS_ROBUSTNESS_CAPPED_HOST_H_

#include <cstdint>
#include <string>

#include "api/summarizer_host.h"
#include "tests/robustness/end_call.h"

namespace velmora {
namespace robustness {

// The results of Begin, two AddStruData calls and End.
struct CycleResult {
  int32_t begin = 0;
  int32_t addFirst = 0;
  int32_t addSecond = 0;
  EndCall end;
};

inline CycleResult runCycle(SummarizerHost& host, const std::string& document,
                            const std::string& structured, int32_t capacity, int32_t summarySize) {
  CycleResult cycle;
  cycle.begin = host.Begin();
  cycle.addFirst = host.AddStruData(structured.c_str(), 3);
  cycle.addSecond = host.AddStruData(document.c_str(), -2);
  cycle.end =
      callEnd([&host](char* text, char* output, int32_t cap, int32_t size,
                      unsigned char percent) { return host.End(text, output, cap, size, percent); },
              document, capacity, summarySize, 0);
  return cycle;
}

}  // namespace robustness
}  // namespace velmora

#endif  // VELMORA_TESTS_ROBUSTNESS_CAPPED_HOST_H_
