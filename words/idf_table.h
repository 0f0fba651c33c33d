// The keyword table: every word's inverse document frequency and whether it
// is a function word, loaded from the dictionary folder.
//
// The file (kIdfFileName, written at build time from jieba's data by
// words/build_idf.py) holds the table in the form lookups read, so that
// loading maps it, checks it and uses it in place. Little-endian numbers:
//   0   32  header (IdfFileHeader): magic "VLMIDF2\0", format version 2,
//           words N, index slots S, bytes of word text T, the IDF of a word
//           not in the table in thousandths, and the nlpe::fileChecksum of
//           the whole file (this field taken as zero)
//   32  8S  index: S IdfSlots; a word's first slot is its hash (below) masked
//           to S, then the next ones, wrapping (linear probing). A free slot
//           is all zero. S is a power of two; the writer makes it the
//           smallest of at least N + N/2 + 2.
//   32+8S T the words' GBK bytes
// A file of another size, magic or version, with a checksum that disagrees,
// a used slot whose word is not inside the text or is not 1 to
// kMaxWordLength bytes, N not the number of used slots, or no free slot, is
// damaged and refused whole: a lookup stays inside the file and ends. Each
// word is in the index once: of two records for the same word the writer
// keeps the first.
//
// A loaded table is read-only: any number of threads may look words up at
// once. It holds one block of the heap it was loaded with: the mapping of
// the file, or the copy of the bytes parseIdfTable was given.
#ifndef VELMORA_WORDS_IDF_TABLE_H_
#define VELMORA_WORDS_IDF_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace velmora {

class MappedFile;

// The table's file in the dictionary folder.
inline constexpr char kIdfFileName[] = "keywords.idf";
// A larger file is refused unread.
inline constexpr size_t kMaxIdfFileSize = 64u * 1024u * 1024u;
// The header's magic and version: a file of any other is refused.
inline constexpr char kIdfMagic[8] = {'V', 'L', 'M', 'I', 'D', 'F', '2', '\0'};
inline constexpr uint32_t kIdfFormatVersion = 2;
// Record flag: the word is a function word, never part of a keyword.
inline constexpr uint8_t kIdfFunctionWord = 1;

enum IdfStatus {
  kIdfLoaded = 0,
  kIdfMissing,   // no file, not a regular file, or unreadable
  kIdfDamaged,   // too large, or not a sound table of this version (above)
  kIdfNoMemory,  // the heap or the address space could not hold it
};

// The file's first bytes, read in place.
struct IdfFileHeader {
  char magic[8];
  uint32_t version;
  uint32_t wordCount;        // N: used slots
  uint32_t indexSize;        // S: slots
  uint32_t textBytes;        // T
  uint32_t unknownIdfMilli;  // IDF of a word not in the table, in thousandths
  uint32_t checksum;         // nlpe::fileChecksum of the whole file
};

// A word's record, placed in the index by the word's hash: one memory
// access finds the IDF, a second the bytes to compare.
struct IdfSlot {
  uint32_t offset;  // of the word's bytes in `text`
  uint8_t length;   // 0 for a free slot
  uint8_t flags;
  uint16_t idfMilli;
};

// The sections follow each other with no gap: the index is read in place
// from a page-aligned mapping or a block of the heap.
static_assert(sizeof(IdfFileHeader) == 32 && sizeof(IdfSlot) == 8 &&
                  sizeof(IdfFileHeader) % alignof(IdfSlot) == 0,
              "the file's layout");

struct IdfTable {
  const unsigned char* data;  // the file's bytes (null: not loaded)
  const char* text;           // the words' bytes, inside `data`
  int32_t wordCount;
  const IdfSlot* index;  // inside `data`: by word hash, linear probing
  int32_t indexSize;     // a power of two, over wordCount
  double unknownIdf;     // IDF of a word not in the table
  // The file's mapping, in a block of the heap; null when `data` is a block
  // of the heap holding a copy.
  MappedFile* mapping;
};

// What the table says of one word.
struct IdfEntry {
  double idf;
  bool functionWord;
};

// An empty table: nothing loaded.
void initIdfTable(IdfTable* table);

// Maps the table's file in `folder` (no trailing separator) into `table`,
// replacing nothing: `table` must be empty. On failure it stays empty.
IdfStatus loadIdfTable(const char* folder, HeapHandle heap, IdfTable* table);

// The same from bytes already read; the table copies them.
IdfStatus parseIdfTable(const unsigned char* bytes, size_t size, HeapHandle heap, IdfTable* table);

// Unmaps the file or returns the copy to `heap` (the heap the table was
// loaded with) and empties the table.
void releaseIdfTable(HeapHandle heap, IdfTable* table);

inline bool idfLoaded(const IdfTable& table) { return table.data != nullptr; }

// The entry of the `length` bytes at `word`: the table's, or the unknown
// IDF and no function word for a word it does not hold.
IdfEntry lookupIdf(const IdfTable& table, const char* word, int32_t length);

// Lookups in bulk: a word's hash is wordHashOfLength(word, length,
// kIdfHashRange). Prefetching a word's slot, and then its bytes, some
// words ahead of looking it up hides the table's memory latency.
inline constexpr int32_t kIdfHashRange = 1 << 30;
IdfEntry lookupIdfHashed(const IdfTable& table, const char* word, int32_t length, uint32_t hash);
void prefetchIdfSlot(const IdfTable& table, uint32_t hash);
void prefetchIdfWord(const IdfTable& table, uint32_t hash);

}  // namespace velmora

#endif  // VELMORA_WORDS_IDF_TABLE_H_
