#include "words/idf_table.h"

#include <cstdio>
#include <cstring>

#include "engine/prefetch.h"
#include "engine/summary_rules.h"
#include "engine/word_hash.h"
#include "nlpe/regular_file.h"

namespace velmora {

namespace {

constexpr unsigned char kMagic[8] = {'V', 'L', 'M', 'I', 'D', 'F', '1', '\0'};
constexpr size_t kHeaderSize = 24;
constexpr size_t kRecordSize = 8;
// Folder, separator, file name and NUL.
constexpr size_t kMaxPathSize = 4096;

uint32_t readU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

IdfSlot recordAt(const unsigned char* data, uint32_t number) {
  const unsigned char* p = data + kHeaderSize + kRecordSize * number;
  return IdfSlot{readU32(p), p[4], p[5], readU16(p + 6)};
}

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

// kIdfLoaded when `size` bytes at `data` are a sound table: the magic, sizes
// that add up to the file's, every record's word inside the text.
IdfStatus checkTable(const unsigned char* data, size_t size) {
  if (size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return kIdfDamaged;
  uint32_t wordCount = readU32(data + 8);
  uint32_t textBytes = readU32(data + 12);
  // Sizes in 64 bits: no product or sum below can wrap.
  if (wordCount > (1u << 24) ||
      kHeaderSize + kRecordSize * static_cast<uint64_t>(wordCount) + textBytes != size) {
    return kIdfDamaged;
  }
  for (uint32_t i = 0; i < wordCount; i++) {
    const unsigned char* p = data + kHeaderSize + kRecordSize * i;
    uint32_t offset = readU32(p);
    uint32_t length = p[4];
    if (length == 0 || length > static_cast<uint32_t>(kMaxWordLength) || offset > textBytes ||
        textBytes - offset < length) {
      return kIdfDamaged;
    }
  }
  return kIdfLoaded;
}

// Checks `data` (`size` bytes from `heap`) and, when sound, makes it the
// table's with a fresh index; otherwise gives it back to the heap.
IdfStatus adoptTable(unsigned char* data, size_t size, HeapHandle heap, IdfTable* table) {
  IdfStatus status = checkTable(data, size);
  uint32_t wordCount = status == kIdfLoaded ? readU32(data + 8) : 0;
  int32_t indexSize = 1;
  while (static_cast<uint32_t>(indexSize) < wordCount + wordCount / 2 + 2) indexSize *= 2;
  IdfSlot* index = nullptr;
  if (status == kIdfLoaded) {
    index = static_cast<IdfSlot*>(
        heapAlloc(heap, sizeof(IdfSlot) * static_cast<size_t>(indexSize), true));
    if (index == nullptr) status = kIdfNoMemory;
  }
  if (status != kIdfLoaded) {
    heapFree(heap, data);
    return status;
  }
  table->data = data;
  table->text = reinterpret_cast<const char*>(data + kHeaderSize + kRecordSize * wordCount);
  table->wordCount = static_cast<int32_t>(wordCount);
  table->index = index;
  table->indexSize = indexSize;
  table->unknownIdf = readU32(data + 16) / 1000.0;
  for (uint32_t i = 0; i < wordCount; i++) {
    IdfSlot record = recordAt(data, i);
    const char* word = table->text + record.offset;
    int32_t slot =
        findSlot(*table, word, record.length,
                 static_cast<uint32_t>(wordHashOfLength(word, record.length, kIdfHashRange)));
    if (index[slot].length == 0) index[slot] = record;
  }
  return kIdfLoaded;
}

}  // namespace

void initIdfTable(IdfTable* table) {
  table->data = nullptr;
  table->text = nullptr;
  table->wordCount = 0;
  table->index = nullptr;
  table->indexSize = 0;
  table->unknownIdf = 0.0;
}

IdfStatus parseIdfTable(const unsigned char* bytes, size_t size, HeapHandle heap, IdfTable* table) {
  unsigned char* data = static_cast<unsigned char*>(heapAlloc(heap, size == 0 ? 1 : size, false));
  if (data == nullptr) return kIdfNoMemory;
  if (size > 0) std::memcpy(data, bytes, size);
  return adoptTable(data, size, heap, table);
}

IdfStatus loadIdfTable(const char* folder, HeapHandle heap, IdfTable* table) {
  char path[kMaxPathSize];
  int written = std::snprintf(path, sizeof path, "%s/%s", folder, kIdfFileName);
  if (written < 0 || static_cast<size_t>(written) >= sizeof path) return kIdfMissing;

  nlpe::OpenResult opened;
  int64_t size = 0;
  std::FILE* f = nlpe::openRegularFile(path, &opened, &size);
  if (f == nullptr) return kIdfMissing;
  if (size < 0 || static_cast<uint64_t>(size) > kMaxIdfFileSize) {
    std::fclose(f);
    return size < 0 ? kIdfMissing : kIdfDamaged;
  }
  size_t length = static_cast<size_t>(size);
  // One byte more than the size: a file that grew since is caught.
  unsigned char* bytes = static_cast<unsigned char*>(heapAlloc(heap, length + 1, false));
  if (bytes == nullptr) {
    std::fclose(f);
    return kIdfNoMemory;
  }
  size_t got = std::fread(bytes, 1, length + 1, f);
  bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError || got != length) {
    heapFree(heap, bytes);
    return readError ? kIdfMissing : kIdfDamaged;
  }
  return adoptTable(bytes, length, heap, table);
}

void releaseIdfTable(HeapHandle heap, IdfTable* table) {
  heapFree(heap, const_cast<unsigned char*>(table->data));
  heapFree(heap, table->index);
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
  if (table.data != nullptr) prefetch(&table.index[hash & (table.indexSize - 1)]);
}

void prefetchIdfWord(const IdfTable& table, uint32_t hash) {
  if (table.data == nullptr) return;
  const IdfSlot& entry = table.index[hash & (table.indexSize - 1)];
  if (entry.length != 0) prefetch(table.text + entry.offset);
}

}  // namespace velmora
