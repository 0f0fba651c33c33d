// Sentences and offsets of a summary, found from the public results only.
// An ordinary summary is whole sentences joined in document order, each
// ending in the document's full stop (optionally followed by a closing quote
// or "言"); the segmenter gives every full stop its own token, so a picked
// sentence holds no other full stop of the same kind.
#include <cstring>

#include "engine/summary_rules.h"
#include "cli/summarize.h"

namespace velmora_cli {

namespace {

size_t CharLength(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  return (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) ? 2 : 1;
}

bool At(const std::string& s, size_t i, const char* bytes) {
  return s.compare(i, std::strlen(bytes), bytes) == 0;
}

// Whether an end extension (two bytes) stands at `i`.
bool AtExtension(const std::string& s, size_t i, const char* ext) {
  return s.compare(i, 2, ext, 2) == 0;
}

// The full stop the summary ends with, or null.
const char* EndingStop(const std::string& s) {
  for (const velmora::FullStop& style : velmora::kFullStops) {
    const char* stop = style.bytes;
    size_t n = std::strlen(stop);
    if (s.size() >= n && At(s, s.size() - n, stop)) return stop;
    for (const char* ext : velmora::kEndExtensions) {
      if (s.size() >= n + 2 && AtExtension(s, s.size() - 2, ext) && At(s, s.size() - 2 - n, stop))
        return stop;
    }
  }
  return nullptr;
}

// Character index in `original` of each byte offset of `stripped`.
std::vector<size_t> CharacterIndex(const std::string& original, size_t stripped_size) {
  std::vector<size_t> index;
  index.reserve(stripped_size + 1);
  size_t chars = 0;
  for (size_t i = 0; i < original.size();) {
    size_t n = CharLength(original, i);
    if (original[i] != '\r' && original[i] != '\n') {
      for (size_t k = 0; k < n; k++) index.push_back(chars);
    }
    chars++;
    i += n;
  }
  index.push_back(chars);
  return index;
}

}  // namespace

SummaryFacts describeSummary(const std::string& original, const std::string& stripped,
                             const std::string& summary, bool conclusion) {
  SummaryFacts facts;
  facts.conclusion = conclusion;
  if (summary.empty()) {
    facts.sentences = 0;
    return facts;
  }
  std::vector<size_t> chars = CharacterIndex(original, stripped.size());
  if (chars.size() != stripped.size() + 1) return facts;  // not the same text
  if (conclusion) {
    size_t start = stripped.size() - summary.size();
    facts.offsets.push_back({chars[start], chars[stripped.size() - 1] + 1});
    return facts;
  }
  const char* stop = EndingStop(summary);
  if (stop == nullptr) return facts;
  std::vector<std::string> pieces;
  size_t begin = 0;
  for (size_t i = 0; i < summary.size();) {
    if (At(summary, i, stop)) {
      i += std::strlen(stop);
      for (const char* ext : velmora::kEndExtensions) {
        if (AtExtension(summary, i, ext)) i += 2;
      }
      pieces.push_back(summary.substr(begin, i - begin));
      begin = i;
      continue;
    }
    i += CharLength(summary, i);
  }
  if (begin != summary.size()) return facts;
  facts.sentences = static_cast<int>(pieces.size());
  // A piece that occurs once in the document can only be that sentence.
  std::vector<std::pair<size_t, size_t>> offsets;
  size_t from = 0;
  for (const std::string& piece : pieces) {
    size_t at = stripped.find(piece, from);
    if (at == std::string::npos || stripped.find(piece) != at ||
        stripped.find(piece, at + 1) != std::string::npos)
      return facts;
    offsets.push_back({chars[at], chars[at + piece.size() - 1] + 1});
    from = at + piece.size();
  }
  facts.offsets = offsets;
  return facts;
}

}  // namespace velmora_cli
