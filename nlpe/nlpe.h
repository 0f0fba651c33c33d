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
 * separator). The four numbers are accepted for compatibility and ignored
 * (callers pass 100, 200, 1048576, 4). Returns 1 on success, 0 on failure.
 * Calling it again reloads. */
NLPE_API int32_t Dict_Init(const char* directory, int32_t reserved1, int32_t reserved2,
                           int32_t reserved3, int32_t reserved4);

/* Cuts the NUL-terminated GBK `text` into tokens. Writes into `boundaries`
 * the byte offset just past each token, in order (token 0 starts at offset
 * 0, each token starts where the one before ended), and one tag per token
 * into `tagBuffer`. Never writes more than `entryCount` entries into either
 * array; a token list shorter than `entryCount` is followed by the zero the
 * caller left there. Callers pass -1, 1, 2048 and 0 for the four constants.
 * Returns 1 on success, 0 when no dictionary is loaded or an argument is
 * unusable. */
NLPE_API int32_t HS_Word_Sect(const char* text, int32_t* boundaries, int32_t entryCount,
                              int32_t reserved1, int32_t reserved2, uint16_t* tagBuffer,
                              int32_t reserved3, int32_t reserved4);

#ifdef __cplusplus
}
#endif

#endif /* NLPE_NLPE_H_ */
