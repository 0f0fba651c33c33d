// HS_Word_Sect alone, on any bytes and any entry count. The arrays are
// exactly entryCount entries long, so a write past them is caught by
// AddressSanitizer; the token list is checked against what every caller
// relies on: end offsets strictly increasing from token 0 at offset 0, never
// past the text, the caller's zeros after the list, and the whole text
// covered when the list did not fill the array.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "nlpe/nlpe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[4096];
  FUZZ_CHECK(velmora::fuzz::dictionaryFolder(folder, sizeof(folder)));
  FUZZ_CHECK(nlpe::succeeded(nlpe::dictInit(folder)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // The last byte chooses the entry count, so that raw text seeds work.
  uint8_t mode = provider.ConsumeIntegral<uint8_t>();
  std::string bytes = provider.ConsumeRemainingBytesAsString();
  std::vector<char> text(bytes.begin(), bytes.end());
  text.push_back('\0');
  const int32_t length = static_cast<int32_t>(std::strlen(text.data()));

  int32_t entryCount;
  switch (mode % 4) {
    case 0:
      entryCount = length + 1;
      break;  // what a document passes
    case 1:
      entryCount = length;
      break;  // what structured data passes
    case 2:
      entryCount = mode / 4;
      break;  // 0 to 63: usually fewer than the tokens
    default:
      entryCount = -(mode / 4);
      break;  // unusable
  }
  const size_t entries = entryCount > 0 ? static_cast<size_t>(entryCount) : 0;
  std::unique_ptr<int32_t[]> boundaries(new int32_t[entries]);
  std::unique_ptr<uint16_t[]> tags(new uint16_t[entries]);
  for (size_t i = 0; i < entries; i++) {
    boundaries[i] = 0;
    tags[i] = nlpe::kTagFill;
  }

  int32_t result = nlpe::wordSect(text.data(), boundaries.get(), entryCount, tags.get());
  if (entryCount < 1) return 0;  // nothing may be written: ASan watches
  FUZZ_CHECK(nlpe::succeeded(result));

  size_t tokens = 0;
  int32_t previous = 0;
  while (tokens < entries && boundaries[tokens] != 0) {
    FUZZ_CHECK(boundaries[tokens] > previous);
    FUZZ_CHECK(boundaries[tokens] <= length);
    previous = boundaries[tokens];
    tokens++;
  }
  for (size_t i = tokens; i < entries; i++) FUZZ_CHECK(boundaries[i] == 0);
  if (tokens < entries) FUZZ_CHECK(previous == length);
  return 0;
}
