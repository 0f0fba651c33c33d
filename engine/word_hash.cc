// The wrapping arithmetic is done on uint32_t, where it is well defined; the
// right shifts copy the sign bit, as signed accumulators would.
#include "engine/word_hash.h"

#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

// The four bytes at `p`, each read as a signed value, sign-extended and
// shifted to its place, summed in 32 bits. A byte b of 0x80 or more adds
// b - 256: the little-endian word less its high bits moved one place up
// (the top byte's carry falls out of the 32 bits).
inline uint32_t group(const unsigned char* p) {
  uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return word - ((word & 0x80808080u) << 1);
}

// Copies the last n (0 to 11) bytes of a key into `tail`, whose other bytes
// stay zero, with a few fixed-size moves instead of one per byte.
inline void copyTail(const unsigned char* key, int32_t n, unsigned char tail[12]) {
  if (n >= 8) {
    std::memcpy(tail, key, 8);
    std::memcpy(tail + n - 4, key + n - 4, 4);
  } else if (n >= 4) {
    std::memcpy(tail, key, 4);
    std::memcpy(tail + n - 4, key + n - 4, 4);
  } else if (n > 0) {
    tail[0] = key[0];
    tail[n / 2] = key[n / 2];
    tail[n - 1] = key[n - 1];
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

int32_t hashWord(const char* word, int32_t length, uint32_t initialC, bool scramble,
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
  unsigned char tail[12] = {0};
  copyTail(key + p, length - p, tail);
  a += group(tail);
  b += group(tail + 4);
  c += group(tail + 8) << 8;
  if (scramble) {
    a = hashScramble(a);
    b = hashScramble(b);
    c = hashScramble(c);
  }
  hashMix(a, b, c);
  return static_cast<int32_t>(c & (static_cast<uint32_t>(tableSize) - 1u));
}

int32_t lengthOf(const char* word) {
  int32_t length = 0;
  while (word[length] != '\0') length++;
  return length;
}

}  // namespace

int32_t wordHash(const char* word, int32_t tableSize) {
  return hashWord(word, lengthOf(word), 0, false, tableSize);
}

int32_t wordRehash(const char* word, int32_t previousSlot, int32_t tableSize) {
  return hashWord(word, lengthOf(word), static_cast<uint32_t>(previousSlot), true, tableSize);
}

int32_t wordHashOfLength(const char* word, int32_t length, int32_t tableSize) {
  return hashWord(word, length, 0, false, tableSize);
}

int32_t wordRehashOfLength(const char* word, int32_t length, int32_t previousSlot,
                           int32_t tableSize) {
  return hashWord(word, length, static_cast<uint32_t>(previousSlot), true, tableSize);
}

}  // namespace velmora
