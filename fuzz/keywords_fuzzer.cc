// The keyword table's parser and the keyword method on any bytes. The
// first input byte chooses: a table file (refused or loaded, then looked up
// in), or a document with a title, segmented by the real segmenter, its
// boundary list optionally damaged, ranked with the built table. The
// keywords are checked against the contract: at most k, best first, each a
// span of 3 to 63 bytes inside one of the texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "words/idf_table.h"
#include "words/keywords.h"
#include "words/segmenter_seam.h"

namespace {

velmora::HeapHandle heap;
velmora::IdfTable table;
velmora::KeywordWork* work;

std::vector<int32_t> segmentOf(const std::string& text) {
  std::vector<int32_t> boundaries(text.size() + 1, 0);
  std::vector<uint16_t> tags(text.size() + 1);
  velmora::fillTags(tags.data(), tags.size());
  velmora::segmentText(velmora::Segmenter{nullptr, nullptr}, text.c_str(), boundaries.data(),
                       static_cast<int32_t>(boundaries.size()), tags.data());
  return boundaries;
}

void fuzzTable(const std::string& bytes) {
  velmora::HeapHandle own = velmora::heapCreate();
  velmora::IdfTable parsed;
  velmora::initIdfTable(&parsed);
  velmora::IdfStatus status = velmora::parseIdfTable(
      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), own, &parsed);
  FUZZ_CHECK((status == velmora::kIdfLoaded) == velmora::idfLoaded(parsed));
  for (size_t at = 0; at + 4 <= bytes.size() && at < 256; at += 3) {
    velmora::lookupIdf(parsed, bytes.data() + at, 4);
  }
  velmora::releaseIdfTable(own, &parsed);
  velmora::heapDestroy(own);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[4096];
  FUZZ_CHECK(velmora::fuzz::dictionaryFolder(folder, sizeof(folder)));
  FUZZ_CHECK(velmora::loadDictionary(folder));
  heap = velmora::heapCreate();
  velmora::initIdfTable(&table);
  FUZZ_CHECK(velmora::loadIdfTable(folder, heap, &table) == velmora::kIdfLoaded);
  work = new velmora::KeywordWork;
  velmora::initKeywordWork(work);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // The last bytes choose, so that raw text seeds work.
  uint8_t mode = provider.ConsumeIntegral<uint8_t>();
  if (mode % 4 == 3) {
    fuzzTable(provider.ConsumeRemainingBytesAsString());
    return 0;
  }
  int32_t k = provider.ConsumeIntegralInRange<int32_t>(0, 12);
  int32_t weight = provider.ConsumeIntegralInRange<int32_t>(-4, 8);
  std::string title = provider.ConsumeRandomLengthString(64);
  std::string document = provider.ConsumeRemainingBytesAsString();
  title = title.substr(0, std::strlen(title.c_str()));
  document = document.substr(0, std::strlen(document.c_str()));

  std::vector<int32_t> titleEnds = segmentOf(title);
  std::vector<int32_t> documentEnds = segmentOf(document);
  if (mode % 4 == 2) {
    // A damaged list: every seventh entry moved by the mode.
    for (size_t i = 0; i < documentEnds.size(); i += 7) documentEnds[i] -= mode;
  }
  velmora::KeywordSource sources[] = {{title.c_str(), title.size(), titleEnds.data(),
                                       static_cast<int32_t>(titleEnds.size()), weight},
                                      {document.c_str(), document.size(), documentEnds.data(),
                                       static_cast<int32_t>(documentEnds.size()), 1}};
  std::unique_ptr<velmora::Keyword[]> out(new velmora::Keyword[k > 0 ? k : 1]);
  int32_t found = velmora::extractKeywords(sources, 2, table, work, out.get(), k);
  FUZZ_CHECK(found >= 0 && found <= k);
  for (int32_t i = 0; i < found; i++) {
    const velmora::Keyword& keyword = out[i];
    FUZZ_CHECK(keyword.length >= 3 && keyword.length <= 63);
    FUZZ_CHECK(keyword.weight > 0.0);
    if (i > 0) FUZZ_CHECK(keyword.weight <= out[i - 1].weight);
    bool inside = false;
    for (const velmora::KeywordSource& source : sources) {
      if (keyword.bytes >= source.text &&
          keyword.bytes + keyword.length <= source.text + source.length) {
        inside = true;
      }
    }
    FUZZ_CHECK(inside);
  }
  return 0;
}
