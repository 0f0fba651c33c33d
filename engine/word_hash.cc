// The wrapping arithmetic is done on uint32_t, where it is well defined; the
// right shifts copy the sign bit explicitly, as signed accumulators would.
#include "engine/word_hash.h"

namespace velmora {

namespace {

// A key byte as a signed value, sign-extended to 32 bits.
inline uint32_t keyByte(const char* key, int32_t i) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
}

// Arithmetic right shift of a 32-bit pattern.
inline uint32_t sar(uint32_t x, int n) {
  uint32_t shifted = x >> n;
  if (x & 0x80000000u) shifted |= ~(0xFFFFFFFFu >> n);
  return shifted;
}

inline uint32_t group(const char* key, int32_t p) {
  return keyByte(key, p) + (keyByte(key, p + 1) << 8) + (keyByte(key, p + 2) << 16) +
         (keyByte(key, p + 3) << 24);
}

inline void hashMix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a = a - b - c;
  a ^= sar(c, 13);
  b = b - c - a;
  b ^= a << 8;
  c = c - a - b;
  c ^= sar(b, 13);
  a = a - b - c;
  a ^= sar(c, 12);
  b = b - c - a;
  b ^= a << 16;
  c = c - a - b;
  c ^= sar(b, 5);
  a = a - b - c;
  a ^= sar(c, 3);
  b = b - c - a;
  b ^= a << 10;
  c = c - a - b;
  c ^= sar(b, 15);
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

int32_t hashWord(const char* key, int32_t length, uint32_t initialC, bool scramble,
                 int32_t tableSize) {
  uint32_t a = 0x9E3779B9u;
  uint32_t b = 0x9E3779B9u;
  uint32_t c = initialC;
  int32_t p = 0;
  while (length - p >= 12) {
    a += group(key, p);
    b += group(key, p + 4);
    c += group(key, p + 8);
    hashMix(a, b, c);
    p += 12;
  }
  c += static_cast<uint32_t>(length);
  const char* t = key + p;
  switch (length - p) {
    case 11:
      c += keyByte(t, 10) << 24;
      [[fallthrough]];
    case 10:
      c += keyByte(t, 9) << 16;
      [[fallthrough]];
    case 9:
      c += keyByte(t, 8) << 8;
      [[fallthrough]];
    case 8:
      b += keyByte(t, 7) << 24;
      [[fallthrough]];
    case 7:
      b += keyByte(t, 6) << 16;
      [[fallthrough]];
    case 6:
      b += keyByte(t, 5) << 8;
      [[fallthrough]];
    case 5:
      b += keyByte(t, 4);
      [[fallthrough]];
    case 4:
      a += keyByte(t, 3) << 24;
      [[fallthrough]];
    case 3:
      a += keyByte(t, 2) << 16;
      [[fallthrough]];
    case 2:
      a += keyByte(t, 1) << 8;
      [[fallthrough]];
    case 1:
      a += keyByte(t, 0);
      [[fallthrough]];
    default:
      break;
  }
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
