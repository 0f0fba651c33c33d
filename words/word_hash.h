// Slots of the word table's probe walk: Bob Jenkins' lookup2 hash over the
// word's bytes read as signed values, with signed 32-bit accumulators and
// arithmetic right shifts. Results are bit-exact on every platform.
#ifndef VELMORA_WORDS_WORD_HASH_H_
#define VELMORA_WORDS_WORD_HASH_H_

#include <cstdint>

namespace velmora {

// First slot of the walk for the NUL-terminated `word`. `tableSize` is a
// power of two; the result lies in [0, tableSize).
int32_t wordHash(const char* word, int32_t tableSize);

// The slot after `previousSlot` on the walk of `word`.
int32_t wordRehash(const char* word, int32_t previousSlot, int32_t tableSize);

// The hash itself, inline here because the counting pass hashes every word
// token of a document. The wrapping arithmetic is done on uint32_t, where it
// is well defined; the right shifts copy the sign bit, as signed
// accumulators would.
namespace word_hash_detail {

// The four bytes at `p` as a little-endian word (one load where the
// compiler sees the pattern, on any byte order).
inline uint32_t load(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The four bytes of the little-endian `word`, each read as a signed value,
// sign-extended and shifted to its place, summed in 32 bits. A byte b of
// 0x80 or more adds b - 256: the word less its high bits moved one place up
// (the top byte's carry falls out of the 32 bits).
inline uint32_t groupOf(uint32_t word) { return word - ((word & 0x80808080u) << 1); }

inline uint32_t group(const unsigned char* p) { return groupOf(load(p)); }

// The last n (0 to 11) bytes of a key as three little-endian words, zero
// past the key: what the three groups of a zero-padded 12-byte copy would
// read. Loads never leave the key; a short group is the end of a load that
// ends with the key, shifted down.
inline void tailWords(const unsigned char* key, int32_t n, uint32_t words[3]) {
  words[0] = words[1] = words[2] = 0;
  if (n >= 8) {
    words[0] = load(key);
    words[1] = load(key + 4);
    if (n > 8) words[2] = load(key + n - 4) >> (8 * (12 - n));
  } else if (n >= 4) {
    words[0] = load(key);
    if (n > 4) words[1] = load(key + n - 4) >> (8 * (8 - n));
  } else {
    for (int32_t i = 0; i < n; i++) words[0] |= static_cast<uint32_t>(key[i]) << (8 * i);
  }
}

// Arithmetic right shift of a 32-bit pattern: one instruction where the
// compiler shifts signed values arithmetically, which every compiler this
// builds with does (and the check below makes sure of).
static_assert((-8 >> 1) == -4 && (INT32_MIN >> 31) == -1, "signed >> must copy the sign bit");
inline uint32_t sar(uint32_t x, int n) {
  return static_cast<uint32_t>(static_cast<int32_t>(x) >> n);
}

// One of the three rounds of the mix, with its three shifts.
inline void mixRound(uint32_t& a, uint32_t& b, uint32_t& c, int shiftA, int shiftB, int shiftC) {
  a = a - b - c;
  a ^= sar(c, shiftA);
  b = b - c - a;
  b ^= a << shiftB;
  c = c - a - b;
  c ^= sar(b, shiftC);
}

inline void hashMix(uint32_t& a, uint32_t& b, uint32_t& c) {
  mixRound(a, b, c, 13, 8, 13);
  mixRound(a, b, c, 12, 16, 5);
  mixRound(a, b, c, 3, 10, 15);
}

inline uint32_t hashScramble(uint32_t x) {
  x = x + (x << 12);
  x = x ^ sar(x, 22);
  x = x + (x << 4);
  x = x ^ sar(x, 9);
  x = x + (x << 10);
  x = x ^ sar(x, 2);
  x = x + (x << 7);
  x = x ^ sar(x, 12);
  return x;
}

inline int32_t hashWord(const char* word, int32_t length, uint32_t initialC, bool scramble,
                        int32_t tableSize) {
  const unsigned char* key = reinterpret_cast<const unsigned char*>(word);
  uint32_t a = 0x9E3779B9u;
  uint32_t b = 0x9E3779B9u;
  uint32_t c = initialC;
  int32_t p = 0;
  while (length - p >= 12) {
    a += group(key + p);
    b += group(key + p + 4);
    c += group(key + p + 8);
    hashMix(a, b, c);
    p += 12;
  }
  c += static_cast<uint32_t>(length);
  // The last 0 to 11 bytes: bytes 0-3 go to a and 4-7 to b as whole groups,
  // 8-10 to c one place up (its low byte took the length). Zero bytes past
  // the key add nothing.
  uint32_t tail[3];
  tailWords(key + p, length - p, tail);
  a += groupOf(tail[0]);
  b += groupOf(tail[1]);
  c += groupOf(tail[2]) << 8;
  if (scramble) {
    a = hashScramble(a);
    b = hashScramble(b);
    c = hashScramble(c);
  }
  hashMix(a, b, c);
  return static_cast<int32_t>(c & (static_cast<uint32_t>(tableSize) - 1u));
}

}  // namespace word_hash_detail

// The same for a word of `length` bytes (no NUL among them), when the
// caller knows its length.
inline int32_t wordHashOfLength(const char* word, int32_t length, int32_t tableSize) {
  return word_hash_detail::hashWord(word, length, 0, false, tableSize);
}
int32_t wordRehashOfLength(const char* word, int32_t length, int32_t previousSlot,
                           int32_t tableSize);

}  // namespace velmora

#endif  // VELMORA_WORDS_WORD_HASH_H_
