/* NLPE: dictionary-based Chinese word segmenter for GBK text.
 *
 * Two functions, exported by name with C linkage from NLPE.dll / libNLPE.so.
 */
#ifndef NLPE_NLPE_H_
#define NLPE_NLPE_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(NLPE_BUILDING)
#define NLPE_API __declspec(dllexport)
#else
#define NLPE_API __declspec(dllimport)
#endif
#else
#define NLPE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the segmentation dictionary from `directory` (no trailing
 * separator; '/' or '\\'): nlpe.dict, built from jieba's data, and the
 * optional user dictionary user.dict (GBK, one "word [frequency]" per line).
 * The four numbers are accepted for compatibility and ignored (callers pass
 * 100, 200, 1048576, 4: nlpe::dictInit below). Returns 1 on success, 0 when nlpe.dict is
 * missing, not a regular file, unreadable or damaged. A user.dict that is
 * not a regular file, unreadable or over 64 MB is left out. Neither file is
 * waited on (a FIFO is refused). Calling it again loads anew; when that fails the
 * dictionary loaded before stays in use. It must not run while another
 * thread cuts. The environment
 * variable NLPE_HMM=1, read here, turns on the character HMM (off by
 * default). */
NLPE_API int32_t Dict_Init(const char* directory, int32_t reserved1, int32_t reserved2,
                           int32_t reserved3, int32_t reserved4);

/* Cuts the NUL-terminated GBK `text` into tokens. Writes into `boundaries`
 * the byte offset just past each token, in order (token 0 starts at offset
 * 0, each token starts where the one before ended), and one tag per token
 * into `tagBuffer`. Never writes more than `entryCount` entries into either
 * array; a token list shorter than `entryCount` is followed by the zero the
 * caller left there. Callers pass -1, 1, 2048 and 0 for the four constants
 * (nlpe::wordSect below).
 * Returns 1 on success, 0 when no dictionary is loaded or an argument is
 * unusable.
 *
 * Tokens: runs of Chinese characters are cut into dictionary words; a run
 * of ASCII letters and digits is one token, and so is a run of full-width
 * ones (a point between two digits stays inside: "3.5"); a number followed
 * by a date, time or magnitude unit takes the unit ("1949" + year). Every
 * other character (punctuation, symbols, spaces, the ideographic space,
 * tab, CR, LF) and every byte that starts no GBK character is a token of
 * its own. Tags: 1 word (Chinese), 2 letters and digits, 3 punctuation,
 * 4 other (spaces, controls, symbols, invalid bytes). See
 * docs/segmenter.md. */
NLPE_API int32_t HS_Word_Sect(const char* text, int32_t* boundaries, int32_t entryCount,
                              int32_t reserved1, int32_t reserved2, uint16_t* tagBuffer,
                              int32_t reserved3, int32_t reserved4);

#ifdef __cplusplus
}

namespace nlpe {

// The fixed arguments of the two calls. The library ignores them, but every
// caller passes these values, so they are written down once, here.
constexpr int32_t kDictReserved1 = 100;
constexpr int32_t kDictReserved2 = 200;
constexpr int32_t kDictReserved3 = 1048576;
constexpr int32_t kDictReserved4 = 4;
constexpr int32_t kSectReserved1 = -1;
constexpr int32_t kSectReserved2 = 1;
constexpr int32_t kSectReserved3 = 2048;
constexpr int32_t kSectReserved4 = 0;
// What a caller puts in every tagBuffer entry before cutting.
constexpr uint16_t kTagFill = 0xFFFF;

// Dict_Init with the fixed arguments; the raw result.
inline int32_t dictInit(const char* directory) {
  return Dict_Init(directory, kDictReserved1, kDictReserved2, kDictReserved3, kDictReserved4);
}

// HS_Word_Sect with the fixed arguments; the raw result.
inline int32_t wordSect(const char* text, int32_t* boundaries, int32_t entryCount,
                        uint16_t* tagBuffer) {
  return HS_Word_Sect(text, boundaries, entryCount, kSectReserved1, kSectReserved2, tagBuffer,
                      kSectReserved3, kSectReserved4);
}

// Either result means success when its lowest byte is nonzero.
inline bool succeeded(int32_t result) { return (result & 0xFF) != 0; }

}  // namespace nlpe
#endif

#endif /* NLPE_NLPE_H_ */
