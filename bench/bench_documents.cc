#include "bench/bench_documents.h"

#include <fstream>
#include <iterator>

namespace velmora {
namespace bench {

bool readCorpus(const std::string& path, std::string* corpus) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  corpus->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !corpus->empty();
}

std::string cutDocument(const std::string& corpus, size_t offset, size_t bytes) {
  std::string text;
  text.reserve(bytes + 2);
  // Walk whole characters: a lead byte (0x81 to 0xFE) takes its trail byte.
  size_t pos = offset % corpus.size();
  // Start at a line start, so the walk is in step with the characters.
  while (pos > 0 && corpus[pos - 1] != '\n') pos--;
  size_t lastStop = 0;
  while (text.size() < bytes) {
    if (pos >= corpus.size()) pos = 0;
    unsigned char c = static_cast<unsigned char>(corpus[pos]);
    size_t width = (c >= 0x81 && c <= 0xFE && pos + 1 < corpus.size()) ? 2 : 1;
    if (c != '\r' && c != '\n') {
      text.append(corpus, pos, width);
      if (width == 2 && corpus.compare(pos, 2, "\xA1\xA3") == 0) lastStop = text.size();
    }
    pos += width;
  }
  // End after the last full stop when it is within the last tenth.
  if (lastStop > 0 && lastStop >= text.size() - text.size() / 10) text.resize(lastStop);
  return text;
}

}  // namespace bench
}  // namespace velmora
