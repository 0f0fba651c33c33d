// The engine's heap running dry at every allocation of a document cycle in
// turn, and at every byte budget in steps: each call still returns one of its
// documented codes, nothing is written past the capacity, nothing the failed
// document took stays allocated, and the next document with memory enough
// gets the ordinary summary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/report_builder.h"
#include "api/summarizer_host.h"
#include "platform/heap.h"
#include "tests/robustness/capped_host.h"
#include "tests/robustness/gbk_documents.h"

namespace velmora {
namespace robustness {
namespace {

const int32_t kCapacity = 200;  // room for three of the 52-byte sentences
const int32_t kSummarySize = 4;

// Line breaks inside, so their removal is seen in every outcome.
std::string cycleDocument() {
  std::string text;
  for (int i = 0; i < 8; i++) text += newsSentence(i * 37) + (i % 2 ? "\r\n" : "\n");
  return text;
}

void expectDocumentedOutcome(const CycleResult& cycle, const std::string& document) {
  EXPECT_EQ(0, cycle.begin);
  EXPECT_EQ(0, cycle.addFirst);
  EXPECT_EQ(0, cycle.addSecond);
  const EndCall& end = cycle.end;
  EXPECT_TRUE(end.guardIntact);
  EXPECT_GE(end.result, 0);
  EXPECT_LT(end.result, kCapacity);
  // Output untouched (no working arrays, no conclusion) or a terminated
  // summary of whole sentences.
  if (end.outputTouched) {
    ASSERT_TRUE(end.terminated);
    EXPECT_EQ(static_cast<size_t>(end.result), end.output.size());
    size_t lastEnd = 0;
    EXPECT_TRUE(isSentencesOf(end.output, end.text, &lastEnd)) << end.output;
  } else {
    EXPECT_EQ(0, end.result);
  }
  EXPECT_EQ(std::string::npos, end.text.find_first_of("\r\n"));
  EXPECT_EQ(document.size() - 12, end.text.size());
}

class OutOfMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, host.Initialize());
    heap = host.engine->heap;
    ASSERT_EQ(0, host.Begin());
    emptyBytes = heapBytesInUse(heap);
    reference = runCycle(host, document, structured, kCapacity, kSummarySize);
    ASSERT_GT(reference.end.result, 0);
    referencePeak = heapPeakBytes(heap);
  }
  void TearDown() override { host.ShutDown(); }

  // After a capped document: the cap lifted, Begin gives back everything the
  // document took, and the next document gets the reference summary.
  void expectRecovery() {
    heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
    ASSERT_EQ(0, host.Begin());
    EXPECT_EQ(emptyBytes, heapBytesInUse(heap));
    CycleResult again = runCycle(host, document, structured, kCapacity, kSummarySize);
    EXPECT_EQ(reference.end.result, again.end.result);
    EXPECT_EQ(reference.end.output, again.end.output);
  }

  SummarizerHost host;
  HeapHandle heap = nullptr;
  const std::string document = cycleDocument();
  const std::string structured = newsSentence(3 * 37) + newsSentence(5);
  size_t emptyBytes = 0;
  size_t referencePeak = 0;
  CycleResult reference;
};

TEST_F(OutOfMemoryTest, EveryAllocationOfTheCycleFailsInTurn) {
  int allowed = 0;
  for (;; allowed++) {
    SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
    ASSERT_EQ(0, host.Begin());
    heapSetLimits(heap, kHeapNoLimit, static_cast<size_t>(allowed));
    CycleResult cycle = runCycle(host, document, structured, kCapacity, kSummarySize);
    expectDocumentedOutcome(cycle, document);
    // One allocation still possible: the cycle never met the cap.
    void* probe = heapAlloc(heap, 1, false);
    heapFree(heap, probe);
    if (probe != nullptr) {
      EXPECT_EQ(reference.end.output, cycle.end.output);
      break;
    }
    expectRecovery();
    if (HasFatalFailure()) return;
    ASSERT_LT(allowed, 100000) << "the cycle never completes";
  }
  // Four working arrays at least, so the loop did reach the request.
  EXPECT_GE(allowed, 4);
}

TEST_F(OutOfMemoryTest, ByteBudgetsInSteps) {
  const size_t kStep = 48;
  ASSERT_GT(referencePeak, emptyBytes);
  for (size_t extra = 0;; extra += kStep) {
    SCOPED_TRACE(testing::Message() << extra << " bytes beyond the empty engine");
    ASSERT_EQ(0, host.Begin());
    heapSetLimits(heap, emptyBytes + extra, kHeapNoLimit);
    CycleResult cycle = runCycle(host, document, structured, kCapacity, kSummarySize);
    expectDocumentedOutcome(cycle, document);
    if (emptyBytes + extra >= referencePeak) {
      // The budget covers everything the cycle took before.
      EXPECT_EQ(reference.end.output, cycle.end.output);
      break;
    }
    expectRecovery();
    if (HasFatalFailure()) return;
  }
}

// The report's request under the same caps: where Velmora_End's request
// lost a working array and gave 0, the report's says so with its own code
// and hands out no report; otherwise both give the same summary. Asked for
// a report, the request takes one more array (the line breaks' positions),
// so its summary may differ under a cap, but it comes with its report.
TEST_F(OutOfMemoryTest, ReportRequestTellsMemoryRunningOutApart) {
  int sawOutOfMemory = 0;
  for (int allowed = 0;; allowed++) {
    SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
    ASSERT_EQ(0, host.Begin());
    heapSetLimits(heap, kHeapNoLimit, static_cast<size_t>(allowed));
    CycleResult plain = runCycle(host, document, structured, kCapacity, kSummarySize);
    for (bool withReport : {false, true}) {
      ASSERT_EQ(0, host.Begin());
      heapSetLimits(heap, kHeapNoLimit, static_cast<size_t>(allowed));
      EXPECT_EQ(0, host.AddStruData(structured.c_str(), 3));
      EXPECT_EQ(0, host.AddStruData(document.c_str(), -2));
      VelmoraReport* report = nullptr;
      EndCall call = callEnd(
          [&](char* text, char* output, int32_t cap, int32_t size, unsigned char percent) {
            return host.EndReport(text, output, cap, size, percent, withReport ? &report : nullptr);
          },
          document, kCapacity, kSummarySize, 0);
      EXPECT_TRUE(call.guardIntact);
      EXPECT_EQ(std::string::npos, call.text.find_first_of("\r\n"));
      if (call.result == VELMORA_OUT_OF_MEMORY) {
        sawOutOfMemory++;
        EXPECT_EQ(nullptr, report);
        // Only the report's own line-break positions can fail where
        // Velmora_End's request goes on.
        if (!withReport) {
          EXPECT_EQ(0, plain.end.result);
        }
      } else {
        if (!withReport) {
          EXPECT_EQ(plain.end.result, call.result);
          EXPECT_EQ(plain.end.output, call.output);
        }
        EXPECT_EQ(withReport, report != nullptr);
        if (report != nullptr) {
          EXPECT_EQ(call.result, report->summaryLength);
        }
      }
      freeReport(report);
    }
    void* probe = heapAlloc(heap, 1, false);
    heapFree(heap, probe);
    if (probe != nullptr) break;
    heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
    ASSERT_LT(allowed, 100000) << "the cycle never completes";
  }
  EXPECT_GT(sawOutOfMemory, 0);
}

TEST(OutOfMemoryConstruction, AnEngineThatCannotBeBuiltIsNotKept) {
  char text[] = "\xD6\xD0\xB9\xFA\xA1\xA3";  // 中国。
  for (size_t allowed = 0;; allowed++) {
    SCOPED_TRACE(testing::Message() << allowed << " allocations allowed");
    SummarizerHost host;
    host.engineHeapAllocations = allowed;
    int32_t initialized = host.Initialize();
    if (host.engine != nullptr) {
      EXPECT_EQ(0, initialized);
      EXPECT_EQ(0, host.Begin());
      host.ShutDown();
      break;
    }
    EXPECT_EQ(-1, initialized);
    EXPECT_EQ(-1, host.Begin());
    EXPECT_EQ(-1, host.AddStruData(text, 1));
    char output[8] = "keep";
    EXPECT_EQ(-1, host.End(text, output, sizeof(output), 3, 0));
    EXPECT_STREQ("keep", output);
    ASSERT_LT(allowed, 10u);
  }
  // The same with a byte budget below the engine's tables.
  SummarizerHost host;
  host.engineHeapLimitBytes = 1024 * 1024;
  EXPECT_EQ(-1, host.Initialize());
  EXPECT_EQ(nullptr, host.engine);
  EXPECT_EQ(0, host.ShutDown());
}

}  // namespace
}  // namespace robustness
}  // namespace velmora
