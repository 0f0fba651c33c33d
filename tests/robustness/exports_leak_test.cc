// Nothing of the engine outlives Velmora_ShutDown. In the sanitizer build
// LeakSanitizer checks the whole process at exit, after many documents and
// two engines. The C heap's global counters are no measure here: they also
// count what the C library and the test program keep, which varies from run
// to run; the heap-growth tests compare what the engine's own heap holds.
#include <gtest/gtest.h>

#include <string>

#include "tests/robustness/end_call.h"
#include "tests/robustness/gbk_documents.h"
#include "velmora.h"

namespace velmora {
namespace robustness {
namespace {

// One engine's life: documents of growing size, with structured data, some
// with a conclusion section, one refused.
void engineLifetime() {
  ASSERT_EQ(0, Velmora_Initialize());
  for (int d = 0; d < 40; d++) {
    ASSERT_EQ(0, Velmora_Begin());
    std::string data = newsSentence(d);
    ASSERT_EQ(0, Velmora_AddStruData(data.c_str(), d + 1));
    std::string text = newsDocument(5 + 50 * d, d);
    // 结论 after an enumeration comma: the conclusion shortcut.
    if (d % 10 == 9) text = "\xA1\xA2\xBD\xE1\xC2\xDB" + newsDocument(3, d);
    EndCall call = callEnd(Velmora_End, text, 2048, 10, 0);
    ASSERT_GT(call.result, 0) << d;
  }
  ASSERT_EQ(-1, Velmora_End(nullptr, nullptr, 0, 0, 0));
  ASSERT_EQ(0, Velmora_ShutDown());
}

TEST(ExportsLeaks, NothingRemainsAfterShutDown) {
  // The first engine also loads the dictionary, which the segmenter keeps
  // for the life of the process; the second shows what an engine leaves.
  engineLifetime();
  engineLifetime();
}

}  // namespace
}  // namespace robustness
}  // namespace velmora
