// Ten thousand documents in a row (fewer under sanitizers) on one engine: after every Begin the
// heap holds exactly what an empty engine holds, and after every End exactly what the same document
// left the first time. Nothing accumulates, nor passes from one engine to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/summarizer_host.h"
#include "platform/heap.h"
#include "tests/robustness/capped_host.h"
#include "tests/robustness/gbk_documents.h"

// Under sanitizers every Begin (linear in the 262144-slot tables) is many
// times slower; there LeakSanitizer watches the exports' multi-document run
// as well, and fewer documents do.
#ifndef VELMORA_LONG_RUN_DOCUMENTS
#define VELMORA_LONG_RUN_DOCUMENTS 10000
#endif

namespace velmora {
namespace robustness {
namespace {

TEST(HeapGrowth, TenThousandDocumentsLeaveTheHeapAsTheyFoundIt) {
  SummarizerHost host;
  ASSERT_EQ(0, host.Initialize());
  HeapHandle heap = host.engine->heap;
  ASSERT_EQ(0, host.Begin());
  const size_t emptyBytes = heapBytesInUse(heap);

  // Kinds of document: small, larger, one with a conclusion section, one
  // without any full stop, one refused for its capacity.
  const std::vector<std::string> documents = {
      newsDocument(3),
      newsDocument(40, 100),
      "\xA1\xA2\xBD\xE1\xC2\xDB" + newsDocument(2, 7),  // 、结论 then the section
      std::string(300, '\xD6'),
      newsDocument(5, 900),
  };
  const int32_t capacities[] = {512, 2048, 512, 512, 0};
  std::vector<size_t> afterEnd(documents.size(), 0);

  for (int d = 0; d < VELMORA_LONG_RUN_DOCUMENTS; d++) {
    size_t kind = static_cast<size_t>(d) % documents.size();
    CycleResult cycle = runCycle(host, documents[kind], newsSentence(d % 50), capacities[kind], 6);
    ASSERT_EQ(0, cycle.begin);
    ASSERT_TRUE(cycle.end.guardIntact);
    size_t inUse = heapBytesInUse(heap);
    if (d < static_cast<int>(documents.size())) {
      afterEnd[kind] = inUse;
    } else {
      ASSERT_EQ(afterEnd[kind], inUse) << "document " << d;
    }
  }
  ASSERT_EQ(0, host.Begin());
  EXPECT_EQ(emptyBytes, heapBytesInUse(heap));
  EXPECT_EQ(0, host.ShutDown());
  EXPECT_EQ(nullptr, host.engine);
}

// Nothing of one engine reaches the next: an engine built after ShutDown and
// given the same documents holds exactly what the first held, in blocks and
// in memory taken from the system. The heap goes whole with its engine.
TEST(HeapGrowth, AnEngineAfterShutDownHoldsWhatTheFirstHeld) {
  SummarizerHost host;
  size_t inUse[2] = {0, 0}, held[2] = {0, 0};
  for (int life = 0; life < 2; life++) {
    ASSERT_EQ(0, host.Initialize());
    for (int d = 0; d < 40; d++) {
      CycleResult cycle = runCycle(host, newsDocument(5 + 50 * d, d), newsSentence(d), 2048, 10);
      ASSERT_EQ(0, cycle.begin);
      ASSERT_GT(cycle.end.result, 0) << d;
    }
    inUse[life] = heapBytesInUse(host.engine->heap);
    held[life] = heapHeldBytes(host.engine->heap);
    ASSERT_EQ(0, host.ShutDown());
    ASSERT_EQ(nullptr, host.engine);
  }
  EXPECT_GT(held[0], 0u);
  EXPECT_EQ(inUse[0], inUse[1]);
  EXPECT_EQ(held[0], held[1]);
}

}  // namespace
}  // namespace robustness
}  // namespace velmora
