// The checksum that guards the files laid out at build time (the
// dictionary and the keyword table): a Fletcher sum in four lanes, so that
// a file of ten megabytes is checked in about a millisecond. The build
// scripts compute the same number in Python. Both files keep it at byte 28
// of their header, and it covers the whole file (fileChecksum).
//
// The bytes are taken as 16-byte blocks of four little-endian 32-bit words
// (the last block padded with zeros); lane k sums word k of each block into
// a[k] (starting at 1) and a[k] into b[k] (starting at 0), modulo 2^32. The
// result folds the lanes: h = h * 0x9E3779B1 + a[k], then + b[k], for k = 0..3.
#ifndef NLPE_CHECKSUM_H_
#define NLPE_CHECKSUM_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nlpe {

// Adds `size` bytes to the lanes' sums a[4] and b[4]. A file may be added in
// pieces, each a whole number of 16-byte blocks but the last.
inline void laneAdd(const void* data, size_t size, uint32_t a[4], uint32_t b[4]) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const size_t whole = size & ~size_t(15);
  unsigned char last[16] = {0};
  if (whole < size) memcpy(last, p + whole, size - whole);
#if defined(__SSE2__)
  // The sums stay in registers: they are stored once, after the last block.
  __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  for (size_t i = 0; i < whole; i += 16) {
    va = _mm_add_epi32(va, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    vb = _mm_add_epi32(vb, va);
  }
  if (whole < size) {
    va = _mm_add_epi32(va, _mm_loadu_si128(reinterpret_cast<const __m128i*>(last)));
    vb = _mm_add_epi32(vb, va);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), va);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), vb);
#else
  for (size_t i = 0; i < size; i += 16) {
    const unsigned char* block = i < whole ? p + i : last;
    for (int k = 0; k < 4; k++) {
      const unsigned char* w = block + 4 * k;
      a[k] += uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
      b[k] += a[k];
    }
  }
#endif
}

// The lanes' sums of `size` bytes.
inline void laneSums(const void* data, size_t size, uint32_t a[4], uint32_t b[4]) {
  for (int k = 0; k < 4; k++) a[k] = 1, b[k] = 0;
  laneAdd(data, size, a, b);
}

inline uint32_t foldLanes(const uint32_t a[4], const uint32_t b[4]) {
  uint32_t h = 0;
  for (int k = 0; k < 4; k++) {
    h = h * 0x9E3779B1u + a[k];
    h = h * 0x9E3779B1u + b[k];
  }
  return h;
}

inline uint32_t laneChecksum(const void* data, size_t size) {
  uint32_t a[4], b[4];
  laneSums(data, size, a, b);
  return foldLanes(a, b);
}

// The checksum of a whole file that holds it in the 4 bytes at `field` (a
// multiple of 4, inside the file): the laneChecksum of the file with those
// bytes taken as zero. The sums are linear, so the field's word is taken
// back out of its lane rather than the file copied.
inline uint32_t fileChecksum(const unsigned char* file, size_t size, size_t field) {
  uint32_t a[4], b[4];
  laneSums(file, size, a, b);
  const uint32_t v = uint32_t(file[field]) | uint32_t(file[field + 1]) << 8 |
                     uint32_t(file[field + 2]) << 16 | uint32_t(file[field + 3]) << 24;
  const size_t lane = field % 16 / 4;
  // Block j's word is added into b once for each block from j on.
  const uint32_t times = uint32_t((size + 15) / 16 - field / 16);
  a[lane] -= v;
  b[lane] -= times * v;
  return foldLanes(a, b);
}

}  // namespace nlpe

#endif  // NLPE_CHECKSUM_H_
