#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora {
namespace {

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heap = heapCreate();
    ASSERT_NE(nullptr, heap);
  }
  void TearDown() override { heapDestroy(heap); }
  HeapHandle heap = nullptr;
};

TEST_F(HeapTest, ZeroFillsOnRequestAcrossSizes) {
  for (size_t size : {1u, 16u, 24u, 1000u, 1024u, 1025u, 100000u}) {
    // Dirty a block of the same size first so that reuse would show.
    char* dirty = static_cast<char*>(heapAlloc(heap, size, false));
    ASSERT_NE(nullptr, dirty);
    std::memset(dirty, 0xAB, size);
    heapFree(heap, dirty);
    char* block = static_cast<char*>(heapAlloc(heap, size, true));
    ASSERT_NE(nullptr, block);
    for (size_t i = 0; i < size; i++) ASSERT_EQ(0, block[i]) << "size " << size << " byte " << i;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16) << "size " << size;
    heapFree(heap, block);
  }
}

TEST_F(HeapTest, FreedBlocksAreReusedAndAccounted) {
  size_t base = heapBytesInUse(heap);
  std::vector<void*> nodes;
  for (int i = 0; i < 100000; i++) {
    void* node = heapAlloc(heap, 16, true);
    ASSERT_NE(nullptr, node);
    nodes.push_back(node);
  }
  EXPECT_GE(heapBytesInUse(heap), base + 100000 * 16);
  for (void* node : nodes) heapFree(heap, node);
  EXPECT_EQ(base, heapBytesInUse(heap));
  size_t peak = heapPeakBytes(heap);
  // A second round of the same pattern fits in what the first one freed.
  for (int i = 0; i < 100000; i++) nodes[i] = heapAlloc(heap, 16, false);
  EXPECT_EQ(peak, heapPeakBytes(heap));
  for (void* node : nodes) heapFree(heap, node);
  heapFree(heap, nullptr);  // ignored
}

TEST_F(HeapTest, DestroyReleasesLiveBlocks) {
  // Small and large blocks left in the heap go with it (the leak checker
  // of the sanitizer build would report them otherwise).
  HeapHandle other = heapCreate();
  ASSERT_NE(nullptr, other);
  for (int i = 0; i < 1000; i++) ASSERT_NE(nullptr, heapAlloc(other, 24, false));
  ASSERT_NE(nullptr, heapAlloc(other, 5u * 1024u * 1024u, true));
  heapDestroy(other);
}

TEST_F(HeapTest, ByteCapReportsNullAndLiftsAgain) {
  size_t base = heapBytesInUse(heap);
  heapSetLimits(heap, base + 4096, kHeapNoLimit);
  void* fits = heapAlloc(heap, 4000, false);
  ASSERT_NE(nullptr, fits);
  EXPECT_EQ(nullptr, heapAlloc(heap, 200, false));
  EXPECT_EQ(nullptr, heapAlloc(heap, static_cast<size_t>(-1) / 2, false));
  heapFree(heap, fits);
  EXPECT_NE(nullptr, heapAlloc(heap, 200, false));
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  EXPECT_NE(nullptr, heapAlloc(heap, 1u << 20, false));
}

TEST_F(HeapTest, AllocationCountCapFailsTheNextAllocation) {
  heapSetLimits(heap, kHeapNoLimit, 2);
  EXPECT_NE(nullptr, heapAlloc(heap, 8, false));
  EXPECT_NE(nullptr, heapAlloc(heap, 5000, false));
  EXPECT_EQ(nullptr, heapAlloc(heap, 8, false));
  EXPECT_EQ(nullptr, heapAlloc(heap, 5000, false));
}

// Region blocks: aligned, counted like heap blocks one by one (so a cap can
// fail any one of them), all given back by one release, and the chunks
// reused afterwards.
TEST_F(HeapTest, RegionBlocksCountAgainstTheCapsAndGoBackTogether) {
  HeapRegion region;
  heapRegionInit(&region);
  size_t base = heapBytesInUse(heap);
  std::vector<char*> blocks;
  for (int i = 0; i < 50000; i++) {
    char* block = static_cast<char*>(heapRegionAlloc(heap, &region, i % 2 ? 16 : 24));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 8);
    std::memset(block, i & 0xFF, i % 2 ? 16 : 24);
    blocks.push_back(block);
  }
  for (int i = 0; i < 50000; i++) ASSERT_EQ(static_cast<char>(i & 0xFF), blocks[i][0]) << i;
  EXPECT_EQ(base + 25000 * 16 + 25000 * 24, heapBytesInUse(heap));

  heapSetLimits(heap, kHeapNoLimit, 1);
  EXPECT_NE(nullptr, heapRegionAlloc(heap, &region, 16));
  EXPECT_EQ(nullptr, heapRegionAlloc(heap, &region, 16));
  heapSetLimits(heap, heapBytesInUse(heap) + 20, kHeapNoLimit);
  EXPECT_NE(nullptr, heapRegionAlloc(heap, &region, 13));  // 16 counted
  EXPECT_EQ(nullptr, heapRegionAlloc(heap, &region, 8));
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);

  heapRegionRelease(heap, &region);
  EXPECT_EQ(base, heapBytesInUse(heap));
  size_t held = heapHeldBytes(heap);
  for (int i = 0; i < 50000; i++)
    ASSERT_NE(nullptr, heapRegionAlloc(heap, &region, i % 2 ? 16 : 24));
  EXPECT_EQ(held, heapHeldBytes(heap));  // the kept chunks served them
  heapRegionRelease(heap, &region);
  heapRegionRelease(heap, &region);  // nothing left: changes nothing
  EXPECT_EQ(base, heapBytesInUse(heap));
}

TEST_F(HeapTest, RegionReleaseKeepsAtMostItsBoundOfChunks) {
  HeapRegion region;
  heapRegionInit(&region);
  size_t held = heapHeldBytes(heap);
  for (size_t bytes = 0; bytes < 3 * kHeapRegionKeepBytes; bytes += 64)
    ASSERT_NE(nullptr, heapRegionAlloc(heap, &region, 64));
  EXPECT_GT(heapHeldBytes(heap), held + 3 * kHeapRegionKeepBytes);
  heapRegionRelease(heap, &region);
  // The chunks kept, and a few bytes of bookkeeping for each.
  EXPECT_LE(heapHeldBytes(heap), held + kHeapRegionKeepBytes + kHeapRegionKeepBytes / 64);
  // A region left unreleased goes with the heap (see TearDown).
  ASSERT_NE(nullptr, heapRegionAlloc(heap, &region, 64));
}

// The inline take of a region counts and fails exactly as heapRegionAlloc
// does, on a fresh region and across its chunks.
TEST_F(HeapTest, RegionTakeCountsAndFailsAsRegionAlloc) {
  HeapRegion region;
  heapRegionInit(&region);
  size_t base = heapBytesInUse(heap);
  for (int i = 0; i < 50000; i++) ASSERT_NE(nullptr, heapRegionTake(heap, &region, 16)) << i;
  EXPECT_EQ(base + 50000 * 16, heapBytesInUse(heap));
  EXPECT_EQ(nullptr, heapRegionTake(nullptr, &region, 16));
  heapSetLimits(heap, kHeapNoLimit, 1);
  EXPECT_NE(nullptr, heapRegionTake(heap, &region, 24));
  EXPECT_EQ(nullptr, heapRegionTake(heap, &region, 24));
  heapSetLimits(heap, heapBytesInUse(heap) + 20, kHeapNoLimit);
  EXPECT_NE(nullptr, heapRegionTake(heap, &region, 16));
  EXPECT_EQ(nullptr, heapRegionTake(heap, &region, 8));
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);
  heapRegionRelease(heap, &region);
  EXPECT_EQ(base, heapBytesInUse(heap));
}

// Spare blocks are kept by the POSIX heap, except under AddressSanitizer
// (GCC's macro or Clang's feature), whose leak checker must see every block.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_TEST_SPARES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_SPARES 0
#endif
#endif
#if !defined(VELMORA_TEST_SPARES) && defined(_WIN32)
#define VELMORA_TEST_SPARES 0
#elif !defined(VELMORA_TEST_SPARES)
#define VELMORA_TEST_SPARES 1
#endif

#if VELMORA_TEST_SPARES
// A freed block of a megabyte or more is kept for the next one that fits:
// zero-filled when asked, still under the caps, and held only up to its
// bound.
TEST_F(HeapTest, LargeBlocksAreKeptForTheNextWithinBounds) {
  const size_t kBig = 4u << 20;
  const size_t base = heapHeldBytes(heap);
  char* first = static_cast<char*>(heapAlloc(heap, kBig, false));
  ASSERT_NE(nullptr, first);
  std::memset(first, 0xAB, kBig);
  heapFree(heap, first);
  EXPECT_GE(heapHeldBytes(heap), base + kBig);  // kept

  heapSetLimits(heap, kHeapNoLimit, 0);
  EXPECT_EQ(nullptr, heapAlloc(heap, kBig, true));
  heapSetLimits(heap, kBig - 1, kHeapNoLimit);
  EXPECT_EQ(nullptr, heapAlloc(heap, kBig, true));
  heapSetLimits(heap, kHeapNoLimit, kHeapNoLimit);

  const size_t inUse = heapBytesInUse(heap);
  char* second = static_cast<char*>(heapAlloc(heap, kBig - 4096, true));
  ASSERT_EQ(first, second);
  for (size_t i = 0; i < kBig - 4096; i += 511) ASSERT_EQ(0, second[i]) << i;
  EXPECT_EQ(0, second[kBig - 4097]);
  EXPECT_EQ(inUse + kBig - 4096, heapBytesInUse(heap));
  heapFree(heap, second);
  EXPECT_EQ(inUse, heapBytesInUse(heap));

  // Past the bound nothing is kept: the held bytes come back down.
  const size_t kHuge = 24u << 20;
  const size_t before = heapHeldBytes(heap);
  char* huge = static_cast<char*>(heapAlloc(heap, kHuge, true));
  ASSERT_NE(nullptr, huge);
  heapFree(heap, huge);
  EXPECT_EQ(before, heapHeldBytes(heap));
}
#endif

}  // namespace
}  // namespace velmora
