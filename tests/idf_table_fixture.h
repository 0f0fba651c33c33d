// Keyword tables written in memory, in the file's layout, for the tests of
// the table and of the keywords.
#ifndef VELMORA_TESTS_IDF_TABLE_FIXTURE_H_
#define VELMORA_TESTS_IDF_TABLE_FIXTURE_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "words/idf_table.h"

namespace velmora {
namespace testing {

struct TableWord {
  const char* utf8;
  double idf;
  bool functionWord;
};

inline void putU32(std::string* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The bytes of a table holding `words` (GBK), with `unknownIdf`.
inline std::string tableBytes(const std::vector<TableWord>& words, double unknownIdf) {
  std::string records, text;
  for (const TableWord& word : words) {
    std::string bytes = gbkOf(word.utf8);
    uint32_t idf = static_cast<uint32_t>(std::lround(word.idf * 1000));
    putU32(&records, static_cast<uint32_t>(text.size()));
    records.push_back(static_cast<char>(bytes.size()));
    records.push_back(word.functionWord ? static_cast<char>(kIdfFunctionWord) : '\0');
    records.push_back(static_cast<char>(idf & 0xFF));
    records.push_back(static_cast<char>(idf >> 8));
    text += bytes;
  }
  std::string out("VLMIDF1", 8);
  putU32(&out, static_cast<uint32_t>(words.size()));
  putU32(&out, static_cast<uint32_t>(text.size()));
  putU32(&out, static_cast<uint32_t>(std::lround(unknownIdf * 1000)));
  putU32(&out, 0);
  return out + records + text;
}

inline IdfStatus parseBytes(const std::string& bytes, HeapHandle heap, IdfTable* table) {
  return parseIdfTable(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), heap,
                       table);
}

}  // namespace testing
}  // namespace velmora

#endif  // VELMORA_TESTS_IDF_TABLE_FIXTURE_H_
