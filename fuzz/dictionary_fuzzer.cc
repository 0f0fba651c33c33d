// The dictionary loader against crafted files: the real nlpe.dict with the
// input's patches written into it and its checksum made right again, so
// that only the structural checks stand between a crafted file and the
// cut. A file they accept must cut any run of characters without reading
// outside its tables (AddressSanitizer watches the copy's bounds) and
// without looping.
//
// Input: a byte of switches, then patches of 8 bytes (offset, value; each
// little-endian u32, the offset taken modulo the file's size), then the
// codes of a run to cut (pairs of bytes).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "nlpe/checksum.h"
#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/segment.h"

namespace {

std::vector<unsigned char>* sound = nullptr;

void putU32(unsigned char* p, uint32_t v) {
  for (int k = 0; k < 4; k++) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[4096];
  FUZZ_CHECK(velmora::fuzz::dictionaryFolder(folder, sizeof(folder)));
  std::ifstream in(std::string(folder) + "/nlpe.dict", std::ios::binary);
  sound = new std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
  FUZZ_CHECK(sound->size() > nlpe::kHeaderSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const uint8_t switches = provider.ConsumeIntegral<uint8_t>();
  const size_t patches = provider.ConsumeIntegralInRange<size_t>(0, 16);
  // The loader reads the file in place: a 64-byte aligned copy, exactly
  // as long as the file, like a mapping.
  const size_t fileSize = sound->size();
  unsigned char* file =
      static_cast<unsigned char*>(std::aligned_alloc(64, (fileSize + 63) / 64 * 64));
  FUZZ_CHECK(file != nullptr);
  std::memcpy(file, sound->data(), fileSize);
  for (size_t k = 0; k < patches; k++) {
    const uint32_t at = provider.ConsumeIntegral<uint32_t>() % (fileSize - 3);
    putU32(file + at, provider.ConsumeIntegral<uint32_t>());
  }
  // Right sizes and checksum unless the switches say otherwise: the
  // checks of the header get their turn too.
  if ((switches & 1) == 0) putU32(file + 28, nlpe::fileChecksum(file, fileSize, 28));

  nlpe::Dictionary d;
  if (nlpe::useDictionaryBytes(file, fileSize, &d)) {
    d.charFlags.assign(nlpe::kCharCount, 0);
    d.hmm = (switches & 2) != 0;
    std::vector<uint16_t> codes;
    while (provider.remaining_bytes() >= 2 && codes.size() < 4096) {
      codes.push_back(provider.ConsumeIntegral<uint16_t>() % nlpe::kCharCount);
    }
    if (!codes.empty()) {
      nlpe::Workspace ws;
      nlpe::cutRun(d, codes.data(), static_cast<int>(codes.size()), (switches & 4) != 0, &ws);
      FUZZ_CHECK(!ws.ends.empty() && ws.ends.back() == static_cast<int32_t>(codes.size()));
    }
  }
  std::free(file);
  return 0;
}
