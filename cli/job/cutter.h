// The one cut of text into words, shared by the segment command and the
// service's /v1/segment: the segmenter's words of each line, through
// nlpe/nlpe.h (HS_Word_Sect on the loaded dictionary).
#ifndef VELMORA_CLI_JOB_CUTTER_H_
#define VELMORA_CLI_JOB_CUTTER_H_

#include <cstddef>
#include <functional>
#include <string>

namespace velmora_cli {

// Each line of UTF-8 text (without its '\n' and a '\r' before it; nothing
// after a final '\n') is cut in GBK and every word handed back as its own
// UTF-8 bytes, blank tokens included, so a character GBK lacks (an emoji)
// passes through as one token. `word` gets each word of a line as its place
// in that line, `lineEnd` the end of each line. False when the segmenter
// fails.
using WordVisitor = std::function<void(const std::string& line, size_t start, size_t size)>;
bool cutUtf8(const std::string& utf8, const WordVisitor& word,
             const std::function<void()>& lineEnd);

// The same for GBK text, each word handed back as its GBK bytes.
bool cutGbk(const std::string& gbk, const WordVisitor& word, const std::function<void()>& lineEnd);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_JOB_CUTTER_H_
