// The rules of a summary: every limit, formula and table the passes over
// sentences apply, each in this one place with its reason; the rules of
// words are in words/word_rules.h. Tables are GBK byte sequences; the
// comments show the characters. The tables' order is part of the rules
// (first match wins, and the full-stop styles refer to delimiter positions).
#ifndef VELMORA_SUMMARY_SUMMARY_RULES_H_
#define VELMORA_SUMMARY_SUMMARY_RULES_H_

#include <cstdint>

#include "words/word_rules.h"

namespace velmora {

// --- sentences ---

// Sentence records per document: the pass stops at the last one.
inline constexpr int32_t kMaxSentences = 5012;
// A fragment shorter than this (bytes, delimiter and end extension included)
// is too short to stand as a summary sentence.
inline constexpr int32_t kMinSentenceLength = 41;
// A longer fragment is not a sentence but a run-on block of text.
inline constexpr int32_t kMaxSentenceLength = 1023;
// A picked sentence this long (or longer) is never copied into a summary.
inline constexpr int32_t kMaxCopiedSentence = 1024;

// --- selection ---

// Sentences in one summary, whatever the host asks for.
inline constexpr int32_t kMaxSelected = 20;
// Positions of each top-ten list.
inline constexpr int32_t kTopTenSize = 10;
// Scoring counts a top-ten position only above this value: positions that
// no word filled hold 0.0 and must never match slot 0.
inline constexpr double kListedThreshold = 0.00001;

// A request for n sentences picks at most kMaxSelected of them.
inline constexpr int32_t clampPicks(int32_t n) { return n > kMaxSelected ? kMaxSelected : n; }
// A request for `n` sentences picks no more than there are records.
inline constexpr int32_t pickCount(int32_t n, int32_t records) {
  return records < clampPicks(n) ? records : clampPicks(n);
}

// Gap filling: a single unpicked sentence between two picks is put in (the
// last pick drops out), so the summary reads on. Kept for compatibility:
// after a fill the scan moves on by three picks, not two, so the pair of the
// filled-in sentence's successor and the pick after it is never examined.
inline constexpr int32_t kGapWidth = 2;  // ordinals of picks around a gap
inline constexpr int32_t kStepAfterFill = 3;

// --- formulas ---

// A word's weight: frequent words weigh more, and longer words (more
// specific ones) a little more, by the logarithm of their byte length.
inline double wordWeight(int32_t count, double log10OfLength) {
  return static_cast<double>(count) * log10OfLength;
}

// A sentence's score: its words' weights summed, times a factor that grows
// by one for each of its words among the ten most frequent, and by a share
// below one for its words among the ten most widely spread; that share is
// the sentence's spread hits over all spread hits of the document plus one,
// so spread words never outweigh one frequent word.
inline double sentenceScore(int32_t countHits, int32_t spreadHits, double spreadHitsInAll,
                            double weightSum) {
  return (static_cast<double>(countHits + 1) +
          static_cast<double>(spreadHits) / (spreadHitsInAll + 1.0)) *
         weightSum;
}

// The score that selection compares: per word token (plus one, so a
// sentence without tokens divides by one), so long sentences do not win by
// length alone.
inline double scorePerToken(double score, int32_t tokenCount) {
  return score / static_cast<double>(tokenCount + 1);
}

// Sentences wanted when the host asks for a percentage of the records. Kept
// for compatibility: the product wraps in 32 bits and the quotient
// truncates toward zero.
inline int32_t percentOfRecords(int32_t records, int32_t percent) {
  uint32_t product = static_cast<uint32_t>(records) * static_cast<uint32_t>(percent);
  return static_cast<int32_t>(product) / 100;
}

// --- conclusion shortcut ---

// A conclusion section longer than this is no summary.
inline constexpr int32_t kMaxExtract = 1024;

// --- tables ---

struct Phrase {
  const char* bytes;
  int32_t length;
};

// Tokens that end a sentence fragment. The positions are fixed: the
// full-stop styles below refer to them.
inline constexpr Phrase kDelimiters[] = {
    {"\x09", 1},      // 0 tab
    {"\x0D", 1},      // 1 carriage return
    {"\x0A", 1},      // 2 line feed
    {"\x21", 1},      // 3 !
    {"\x2E", 1},      // 4 .
    {"\x3F", 1},      // 5 ?
    {"\xA1\xA1", 2},  // 6 ideographic space
    {"\xA1\xA3", 2},  // 7 。
    {"\xA3\xA1", 2},  // 8 ！
    {"\xA3\xAE", 2},  // 9 ．
    {"\xA3\xBF", 2},  // 10 ？
};
inline constexpr int32_t kDelimiterCount = 11;
inline constexpr int32_t kAsciiFullStopIndex = 4;        // "."
inline constexpr int32_t kIdeographicFullStopIndex = 7;  // "。"

// Full-stop styles in the order they are tried (a document's style is the
// first that occurs twice), with the position of the same text among the
// delimiters: only that delimiter ends a sentence.
struct FullStop {
  const char* bytes;
  int32_t delimiterIndex;
};
inline constexpr FullStop kFullStops[] = {
    {"\xA1\xA3", 7},  // 。
    {"\xA3\xAE", 9},  // ．
    {"\x2E", 4},      // .
};
inline constexpr int32_t kFullStopCount = 3;

// Characters that, right after a delimiter, still belong to the sentence: a
// closing quote, and the "言" that ends a quoted saying. Kept for
// compatibility: at most one is taken, so in "。”言" the "言" starts the
// next fragment.
inline constexpr char kEndExtensions[2][2] = {
    {'\xA1', '\xB1'},  // ”
    {'\xD1', '\xD4'},  // 言
};

// Conclusion headings, tried in this order; the first that occurs decides,
// and the summary is the text after it.
inline constexpr Phrase kConclusionHeadings[] = {
    {"\xBD\xE1\xC2\xDB\xD3\xEB\xCC\xD6\xC2\xDB", 10},  // 结论与讨论
    {"\xBD\xE1\xC2\xDB\xBA\xCD\xCC\xD6\xC2\xDB", 10},  // 结论和讨论
    {"\xBD\xE1\xC2\xDB\xD3\xEB\xBD\xA8\xD2\xE9", 10},  // 结论与建议
    {"\xBD\xE1\xC2\xDB\xBA\xCD\xBD\xA8\xD2\xE9", 10},  // 结论和建议
    {"\xBD\xE1\xA1\xA1\xC2\xDB", 6},                   // 结(ideographic space)论
    {"\xBD\xE1\xCA\xF8\xD3\xEF", 6},                   // 结束语
    {"\xBD\xE1\xA1\xA1\xD3\xEF", 6},                   // 结(ideographic space)语
    {"\xA1\xA1\xBD\xE1\xC2\xDB", 6},                   // (ideographic space)结论
    {"\xA1\xA2\xBD\xE1\xC2\xDB", 6},                   // 、结论
    {"\xCC\xD6\xA1\xA1\xC2\xDB", 6},                   // 讨(ideographic space)论
    {"\xA1\xA1\xCC\xD6\xC2\xDB", 6},                   // (ideographic space)讨论
    {"\xA1\xA1\xBD\xE1\xD3\xEF", 6},                   // (ideographic space)结语
    {"\xA1\xA2\xBD\xE1\xD3\xEF", 6},                   // 、结语
    {"\xA1\xA1\xD6\xF7\xD2\xAA\xBD\xE1\xC2\xDB", 10},  // (ideographic space)主要结论
    {"\xD0\xA1\xBD\xE1\xD3\xEB\xCC\xD6\xC2\xDB", 10},  // 小结与讨论
    {"\xD0\xA1\xBD\xE1\xBA\xCD\xCC\xD6\xC2\xDB", 10},  // 小结和讨论
    {"\xD0\xA1\xBD\xE1\xD3\xEB\xBD\xA8\xD2\xE9", 10},  // 小结与建议
    {"\xD0\xA1\xBD\xE1\xBA\xCD\xBD\xA8\xD2\xE9", 10},  // 小结和建议
    {"\xA1\xA1\xD0\xA1\xBD\xE1", 6},                   // (ideographic space)小结
    {"\xA1\xA2\xD0\xA1\xBD\xE1", 6},                   // 、小结
    {"\x2E\xBD\xE1\xC2\xDB", 5},                       // .结论
    {"\xA3\xAE\xBD\xE1\xC2\xDB", 6},                   // ．结论
    {"\xA3\xAE\xBD\xE1\xD3\xEF", 6},                   // ．结语
    {"\x2E\xBD\xE1\xD3\xEF", 5},                       // .结语
    {"\xA3\xAE\xD0\xA1\xBD\xE1", 6},                   // ．小结
    {"\x2E\xD0\xA1\xBD\xE1", 5},                       // .小结
};

// A heading word followed by a lead word, tried when no heading occurs; the
// summary starts at the lead word, kLeadHeadingLength bytes in.
inline constexpr Phrase kConclusionLeads[] = {
    {"\xBD\xE1\xC2\xDB\xB1\xBE\xCE\xC4", 8},  // 结论本文
    {"\xD7\xDC\xBD\xE1\xB1\xBE\xCE\xC4", 8},  // 总结本文
    {"\xBD\xE1\xC2\xDB\xCE\xD2\xC3\xC7", 8},  // 结论我们
    {"\xBD\xE1\xD3\xEF\xB1\xBE\xCE\xC4", 8},  // 结语本文
    {"\xBD\xE1\xD3\xEF\xCE\xD2\xC3\xC7", 8},  // 结语我们
    {"\xD0\xA1\xBD\xE1\xB1\xBE\xCE\xC4", 8},  // 小结本文
    {"\xD0\xA1\xBD\xE1\xCE\xD2\xC3\xC7", 8},  // 小结我们
};
inline constexpr int32_t kLeadHeadingLength = 4;

}  // namespace velmora

#endif  // VELMORA_SUMMARY_SUMMARY_RULES_H_
