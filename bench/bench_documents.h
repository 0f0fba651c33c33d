// Documents of a chosen size cut from a GBK corpus read at run time (the
// corpus itself is never part of the repository).
#ifndef VELMORA_BENCH_BENCH_DOCUMENTS_H_
#define VELMORA_BENCH_BENCH_DOCUMENTS_H_

#include <cstddef>
#include <string>

namespace velmora {
namespace bench {

// Reads the whole file; false when it cannot be read or is empty.
bool readCorpus(const std::string& path, std::string* corpus);

// About `bytes` bytes of the corpus, from `offset` on, repeated from the
// start when the corpus is shorter, with its line breaks removed (the
// library removes them on every call anyway, so a buffer prepared this way
// can be summarized again and again unchanged). It ends after a full stop
// "\xA1\xA3" (。) where there is one near the end, and never inside a
// character.
std::string cutDocument(const std::string& corpus, size_t offset, size_t bytes);

}  // namespace bench
}  // namespace velmora

#endif  // VELMORA_BENCH_BENCH_DOCUMENTS_H_
