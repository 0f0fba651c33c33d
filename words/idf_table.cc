#include "words/idf_table.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "nlpe/checksum.h"
#include "platform/mapped_file.h"
#include "util/prefetch.h"
#include "words/word_hash.h"
#include "words/word_rules.h"

// The file's numbers are read in place.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the keyword table is read in place: little-endian hosts only"
#endif

namespace velmora {

namespace {

constexpr size_t kHeaderSize = sizeof(IdfFileHeader);
// Folder, separator, file name and NUL.
constexpr size_t kMaxPathSize = 4096;

// The slot of `word` in the index: its own, or the free one where it would go.
int32_t findSlot(const IdfTable& table, const char* word, int32_t length, uint32_t hash) {
  int32_t mask = table.indexSize - 1;
  int32_t slot = static_cast<int32_t>(hash) & mask;
  while (table.index[slot].length != 0) {
    const IdfSlot& entry = table.index[slot];
    if (entry.length == length && std::memcmp(table.text + entry.offset, word, length) == 0) break;
    slot = (slot + 1) & mask;
  }
  return slot;
}

// Whether the slots keep every lookup inside the text and let every probe
// walk end: each used slot's word inside the text and 1 to kMaxWordLength
// bytes, each free slot all zero, `wordCount` used slots and at least one
// free. Without branches: whether a slot is used follows no pattern, and
// mispredicted branches would cost more than the rest of the load.
bool slotsSound(const IdfSlot* index, uint32_t indexSize, uint32_t textBytes, uint32_t wordCount) {
  uint32_t bad = 0;
  uint32_t used = 0;
  for (uint32_t i = 0; i < indexSize; i++) {
    const IdfSlot& slot = index[i];
    const uint32_t length = slot.length;
    const uint32_t rest = static_cast<uint32_t>(slot.flags | slot.idfMilli) | slot.offset;
    bad |= static_cast<uint32_t>(length > static_cast<uint32_t>(kMaxWordLength)) |
           static_cast<uint32_t>(static_cast<uint64_t>(slot.offset) + length > textBytes) |
           static_cast<uint32_t>((length == 0) & (rest != 0));
    used += length != 0;
  }
  return bad == 0 && used == wordCount && used < indexSize;
}

// Whether the `size` bytes at `data` (aligned for IdfSlot) are a sound
// table: the header, sizes that add up to `size`, the checksum, the slots.
bool tableSound(const unsigned char* data, size_t size) {
  if (size < kHeaderSize) return false;
  IdfFileHeader header;
  std::memcpy(&header, data, kHeaderSize);
  if (std::memcmp(header.magic, kIdfMagic, sizeof kIdfMagic) != 0 ||
      header.version != kIdfFormatVersion) {
    return false;
  }
  const uint32_t slots = header.indexSize;
  // Sizes in 64 bits: no product or sum below can wrap. An index of no
  // slots has no free one and is refused below.
  if ((slots & (slots - 1)) != 0 || slots > static_cast<uint32_t>(kIdfHashRange) ||
      kHeaderSize + sizeof(IdfSlot) * static_cast<uint64_t>(slots) + header.textBytes != size) {
    return false;
  }
  if (nlpe::fileChecksum(data, size, offsetof(IdfFileHeader, checksum)) != header.checksum)
    return false;
  return slotsSound(reinterpret_cast<const IdfSlot*>(data + kHeaderSize), slots, header.textBytes,
                    header.wordCount);
}

// Fills `table` from the sound table at `data`.
void useTable(const unsigned char* data, MappedFile* mapping, IdfTable* table) {
  IdfFileHeader header;
  std::memcpy(&header, data, kHeaderSize);
  const IdfSlot* index = reinterpret_cast<const IdfSlot*>(data + kHeaderSize);
  table->data = data;
  table->index = index;
  table->indexSize = static_cast<int32_t>(header.indexSize);
  table->text = reinterpret_cast<const char*>(index + header.indexSize);
  table->wordCount = static_cast<int32_t>(header.wordCount);
  table->unknownIdf = header.unknownIdfMilli / 1000.0;
  table->mapping = mapping;
}

void destroyMapping(HeapHandle heap, MappedFile* mapping) {
  mapping->~MappedFile();
  heapFree(heap, mapping);
}

IdfStatus statusOf(MapResult result) {
  switch (result) {
    case kMapped:
      return kIdfLoaded;
    case kMapTooLarge:
      return kIdfDamaged;
    case kMapFailed:
      return kIdfNoMemory;
    case kMapNoFile:
    case kMapNotRegular:
    case kMapCannotOpen:
      break;
  }
  return kIdfMissing;
}

}  // namespace

void initIdfTable(IdfTable* table) {
  table->data = nullptr;
  table->text = nullptr;
  table->wordCount = 0;
  table->index = nullptr;
  table->indexSize = 0;
  table->unknownIdf = 0.0;
  table->mapping = nullptr;
}

IdfStatus parseIdfTable(const unsigned char* bytes, size_t size, HeapHandle heap, IdfTable* table) {
  // A block of the heap is aligned for the slots; the caller's bytes may not be.
  unsigned char* data = static_cast<unsigned char*>(heapAlloc(heap, size == 0 ? 1 : size, false));
  if (data == nullptr) return kIdfNoMemory;
  if (size > 0) std::memcpy(data, bytes, size);
  if (!tableSound(data, size)) {
    heapFree(heap, data);
    return kIdfDamaged;
  }
  useTable(data, nullptr, table);
  return kIdfLoaded;
}

IdfStatus loadIdfTable(const char* folder, HeapHandle heap, IdfTable* table) {
  char path[kMaxPathSize];
  int written = std::snprintf(path, sizeof path, "%s/%s", folder, kIdfFileName);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return kIdfMissing;

  void* block = heapAlloc(heap, sizeof(MappedFile), false);
  if (block == nullptr) return kIdfNoMemory;
  MappedFile* mapping = new (block) MappedFile;
  IdfStatus status = statusOf(mapping->map(path, kMaxIdfFileSize));
  if (status == kIdfLoaded && !tableSound(mapping->data(), mapping->size())) status = kIdfDamaged;
  if (status != kIdfLoaded) {
    destroyMapping(heap, mapping);
    return status;
  }
  useTable(mapping->data(), mapping, table);
  return kIdfLoaded;
}

void releaseIdfTable(HeapHandle heap, IdfTable* table) {
  if (table->mapping != nullptr) {
    destroyMapping(heap, table->mapping);
  } else {
    heapFree(heap, const_cast<unsigned char*>(table->data));
  }
  initIdfTable(table);
}

IdfEntry lookupIdf(const IdfTable& table, const char* word, int32_t length) {
  if (length <= 0) return IdfEntry{table.unknownIdf, false};
  return lookupIdfHashed(table, word, length,
                         static_cast<uint32_t>(wordHashOfLength(word, length, kIdfHashRange)));
}

IdfEntry lookupIdfHashed(const IdfTable& table, const char* word, int32_t length, uint32_t hash) {
  if (table.data == nullptr || length <= 0) return IdfEntry{table.unknownIdf, false};
  const IdfSlot& entry = table.index[findSlot(table, word, length, hash)];
  if (entry.length == 0) return IdfEntry{table.unknownIdf, false};
  return IdfEntry{entry.idfMilli / 1000.0, (entry.flags & kIdfFunctionWord) != 0};
}

void prefetchIdfSlot(const IdfTable& table, uint32_t hash) {
  if (table.data != nullptr) util::prefetch(&table.index[hash & (table.indexSize - 1)]);
}

void prefetchIdfWord(const IdfTable& table, uint32_t hash) {
  if (table.data == nullptr) return;
  const IdfSlot& entry = table.index[hash & (table.indexSize - 1)];
  if (entry.length != 0) util::prefetch(table.text + entry.offset);
}

}  // namespace velmora
