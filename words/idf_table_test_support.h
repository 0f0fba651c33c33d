// Keyword tables written in memory, in the file's layout, for the tests of
// the table and of the keywords. The build's own table comes from
// words/build_idf.py; this writer lays out the same index.
#ifndef VELMORA_WORDS_IDF_TABLE_TEST_SUPPORT_H_
#define VELMORA_WORDS_IDF_TABLE_TEST_SUPPORT_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nlpe/checksum.h"
#include "tests/test_support.h"
#include "words/idf_table.h"
#include "words/word_hash.h"

namespace velmora {
namespace testing {

struct TableWord {
  const char* utf8;
  double idf;
  bool functionWord;
};

// Offsets of the file's sections.
inline constexpr size_t kIdfIndexAt = sizeof(IdfFileHeader);
inline size_t idfTextAt(const std::string& bytes) {
  IdfFileHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  return kIdfIndexAt + sizeof(IdfSlot) * header.indexSize;
}

// Sets the header's checksum to the file's, so that a crafted table passes
// the checksum and meets the checks behind it.
inline void sealTable(std::string* bytes) {
  uint32_t sum = nlpe::fileChecksum(reinterpret_cast<const unsigned char*>(bytes->data()),
                                    bytes->size(), offsetof(IdfFileHeader, checksum));
  std::memcpy(&(*bytes)[offsetof(IdfFileHeader, checksum)], &sum, sizeof sum);
}

// The bytes of a table holding `words` (GBK), with `unknownIdf`, in an
// index of `indexSize` slots (0: the build's size). The first record of a
// word counts. Any size is laid out, the hash and the walk taken modulo
// the size, so that tests can write indexes the loader must refuse.
inline std::string tableBytes(const std::vector<TableWord>& words, double unknownIdf,
                              uint32_t indexSize = 0) {
  if (indexSize == 0) {
    indexSize = 1;
    while (indexSize < words.size() + words.size() / 2 + 2) indexSize *= 2;
  }
  std::vector<IdfSlot> index(indexSize, IdfSlot{0, 0, 0, 0});
  std::string text;
  uint32_t used = 0;
  for (const TableWord& word : words) {
    std::string bytes = gbkOf(word.utf8);
    int32_t length = static_cast<int32_t>(bytes.size());
    uint32_t slot =
        static_cast<uint32_t>(wordHashOfLength(bytes.data(), length, kIdfHashRange)) % indexSize;
    while (index[slot].length != 0 &&
           text.compare(index[slot].offset, index[slot].length, bytes) != 0) {
      slot = (slot + 1) % indexSize;
    }
    if (index[slot].length != 0) continue;
    index[slot] = IdfSlot{static_cast<uint32_t>(text.size()), static_cast<uint8_t>(length),
                          word.functionWord ? kIdfFunctionWord : uint8_t{0},
                          static_cast<uint16_t>(std::lround(word.idf * 1000))};
    text += bytes;
    used++;
  }
  IdfFileHeader header;
  std::memcpy(header.magic, kIdfMagic, sizeof header.magic);
  header.version = kIdfFormatVersion;
  header.wordCount = used;
  header.indexSize = indexSize;
  header.textBytes = static_cast<uint32_t>(text.size());
  header.unknownIdfMilli = static_cast<uint32_t>(std::lround(unknownIdf * 1000));
  header.checksum = 0;
  std::string out(reinterpret_cast<const char*>(&header), sizeof header);
  out.append(reinterpret_cast<const char*>(index.data()), sizeof(IdfSlot) * index.size());
  out += text;
  sealTable(&out);
  return out;
}

inline IdfStatus parseBytes(const std::string& bytes, HeapHandle heap, IdfTable* table) {
  return parseIdfTable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), heap,
                       table);
}

}  // namespace testing
}  // namespace velmora

#endif  // VELMORA_WORDS_IDF_TABLE_TEST_SUPPORT_H_
