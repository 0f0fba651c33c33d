// The checksum that guards the files laid out at build time (the
// dictionary and the keyword table): a Fletcher sum in four lanes, so that
// a file of ten megabytes is checked in about a millisecond. The build
// scripts compute the same number in Python.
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

inline uint32_t laneChecksum(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const size_t whole = size & ~size_t(15);
  uint32_t a[4] = {1, 1, 1, 1}, b[4] = {0, 0, 0, 0};
  size_t i = 0;
#if defined(__SSE2__)
  __m128i va = _mm_set1_epi32(1), vb = _mm_setzero_si128();
  for (; i < whole; i += 16) {
    va = _mm_add_epi32(va, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    vb = _mm_add_epi32(vb, va);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), va);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), vb);
#endif
  unsigned char block[16];
  for (; i < size; i += 16) {
    const size_t n = size - i < 16 ? size - i : 16;
    memset(block, 0, sizeof block);
    memcpy(block, p + i, n);
    for (int k = 0; k < 4; k++) {
      const unsigned char* w = block + 4 * k;
      a[k] += uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
      b[k] += a[k];
    }
  }
  uint32_t h = 0;
  for (int k = 0; k < 4; k++) {
    h = h * 0x9E3779B1u + a[k];
    h = h * 0x9E3779B1u + b[k];
  }
  return h;
}

}  // namespace nlpe

#endif  // NLPE_CHECKSUM_H_
