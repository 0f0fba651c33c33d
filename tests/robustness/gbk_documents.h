// GBK documents for the robustness tests, built from a small vocabulary so
// that the sources stay ASCII and every sentence is distinct.
#ifndef VELMORA_TESTS_ROBUSTNESS_GBK_DOCUMENTS_H_
#define VELMORA_TESTS_ROBUSTNESS_GBK_DOCUMENTS_H_

#include <cstddef>
#include <string>

namespace velmora {
namespace robustness {

// "\xA1\xA3": the ideographic full stop that ends every generated sentence.
extern const char kFullStop[];

// Sentence `index` (0 to 159999 are all different): twelve two-character
// words, a comma and a full stop, 52 bytes, so it qualifies as a sentence
// record (41 to 1023 bytes).
std::string newsSentence(int index);

// `count` sentences, numbered from `firstIndex`, with no line breaks.
std::string newsDocument(int count, int firstIndex = 0);

// True when `summary` is made of whole sentences of `text` (each ending in
// the full stop) in document order. `lastEnd` receives the offset in `text`
// just past the last of them (0 for an empty summary).
bool isSentencesOf(const std::string& summary, const std::string& text, size_t* lastEnd);

}  // namespace robustness
}  // namespace velmora

#endif  // VELMORA_TESTS_ROBUSTNESS_GBK_DOCUMENTS_H_
