// Which encoding a text is in: UTF-8, GBK (with GB18030's four-byte forms)
// or Big5, decided for the whole text by which reading is Chinese. A pure
// function of the bytes, shared by every component that must guess: the
// command's documents, structured data and delimiters, and the segmenter's
// user dictionaries.
#ifndef VELMORA_UTIL_TEXT_GUESS_H_
#define VELMORA_UTIL_TEXT_GUESS_H_

#include <stddef.h>

namespace util {

enum class TextEncoding { kUtf8, kGbk, kGb18030, kBig5 };

// How far the guess goes.
enum class Certainty {
  kSure,      // `encoding` reads the whole text and is the likeliest reading
  kDoubtful,  // two readings are too close to call: `encoding` is the likelier, `rival` the other
  kNotText,   // no reading takes every byte: `encoding` is the one with the fewest bad bytes
};

struct EncodingGuess {
  TextEncoding encoding = TextEncoding::kUtf8;
  Certainty certainty = Certainty::kSure;
  TextEncoding rival = TextEncoding::kUtf8;
  // When doubtful: the share of common characters in each reading, in percent.
  unsigned percent = 0;
  unsigned rivalPercent = 0;
};

// The bit of `encoding` in a set of readings a caller cannot use.
constexpr unsigned readingBit(TextEncoding encoding) {
  return 1u << static_cast<unsigned>(encoding);
}

// Guesses the encoding of data[0, size). The byte structure of each encoding
// decides whether a reading takes the whole text; among those that do:
//  - A UTF-8 byte-order mark means UTF-8 (not text when bytes after it are
//    not UTF-8), and so does UTF-8 whose reading has nothing unlikely.
//  - Valid UTF-8 that is also GBK is read both ways, and the reading with
//    fewer unlikely characters wins: a letter glued to a letter of another
//    script ("Caf茅"), a control, private-use or IPA character, a mark on
//    no letter or on one of another script; in GBK also a character that
//    is not common (below). A tie goes to UTF-8, unless the UTF-8 reading
//    is letters of alphabets alone and the GBK one ideographs with nothing
//    glued to them: the GBK bytes of 目前 are UTF-8 "Ŀǰ".
//  - Otherwise GBK, or GB18030 when four-byte forms are there, unless the
//    bytes read as common Big5 characters but as kana, Greek, Cyrillic or
//    rare GBK ones: then Big5; doubtful when neither reading is clearly
//    common.
// Common characters are, in GBK, GB2312's symbol rows other than kana,
// Greek and Cyrillic, and its first level of ideographs; in Big5, its
// symbols and first level.
// A reading whose bit is in `unusable` (readingBit) is never chosen, for a
// caller whose converter refuses the bytes or lacks the code page; UTF-8 is
// always a candidate.
EncodingGuess guessEncoding(const char* data, size_t size, unsigned unusable = 0);

}  // namespace util

#endif  // VELMORA_UTIL_TEXT_GUESS_H_
