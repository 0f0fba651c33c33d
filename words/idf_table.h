// The keyword table: every word's inverse document frequency and whether it
// is a function word, loaded from the dictionary folder.
//
// The file (kIdfFileName, written at build time from jieba's data) is, with
// little-endian numbers:
//   0   8   magic "VLMIDF1\0"
//   8   4   word count N
//   12  4   bytes of word text T
//   16  4   IDF of a word not in the table, in thousandths
//   20  4   0
//   24  8N  records: text offset (4), length 1..63 (1), flags (1), IDF in
//           thousandths (2)
//   24+8N T the words' GBK bytes
// A file of any other size, or with a record outside the text, is damaged
// and refused whole. Of two records for the same word the first counts.
//
// A loaded table holds two blocks of the heap it was loaded with and is
// read-only: any number of threads may look words up at once.
#ifndef VELMORA_WORDS_IDF_TABLE_H_
#define VELMORA_WORDS_IDF_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "platform/heap.h"

namespace velmora {

// The table's file in the dictionary folder.
inline constexpr char kIdfFileName[] = "keywords.idf";
// A larger file is refused unread.
inline constexpr size_t kMaxIdfFileSize = 64u * 1024u * 1024u;
// Record flag: the word is a function word, never part of a keyword.
inline constexpr uint8_t kIdfFunctionWord = 1;

enum IdfStatus {
  kIdfLoaded = 0,
  kIdfMissing,   // no file, not a regular file, or unreadable
  kIdfDamaged,   // wrong magic, sizes that disagree, a record outside the text
  kIdfNoMemory,  // the heap could not hold it
};

// A word's record, placed in the index by the word's hash: one memory
// access finds the IDF, a second the bytes to compare.
struct IdfSlot {
  uint32_t offset;  // of the word's bytes in `text`
  uint8_t length;   // 0 for a free slot
  uint8_t flags;
  uint16_t idfMilli;
};

struct IdfTable {
  const unsigned char* data;  // the file's bytes (null: not loaded)
  const char* text;           // the words' bytes, inside `data`
  int32_t wordCount;
  IdfSlot* index;     // by word hash, linear probing
  int32_t indexSize;  // a power of two, over 1.5 times wordCount
  double unknownIdf;  // IDF of a word not in the table
};

// What the table says of one word.
struct IdfEntry {
  double idf;
  bool functionWord;
};

// An empty table: nothing loaded.
void initIdfTable(IdfTable* table);

// Loads the table from `folder` (no trailing separator) into `table`,
// replacing nothing: `table` must be empty. On failure it stays empty.
IdfStatus loadIdfTable(const char* folder, HeapHandle heap, IdfTable* table);

// The same from bytes already read; the table copies them.
IdfStatus parseIdfTable(const unsigned char* bytes, size_t size, HeapHandle heap, IdfTable* table);

// Returns the table's blocks to `heap` (the heap it was loaded with) and
// empties it.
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
