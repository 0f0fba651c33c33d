/* Velmora: extractive summaries of GBK-encoded Chinese documents.
 *
 * Calling order: Velmora_Initialize once after loading the library; for each
 * document Velmora_Begin, any number of Velmora_AddStruData, then one
 * Velmora_End; Velmora_ShutDown before unloading. Calls must come one at a
 * time (the library takes no locks). All text is GBK, NUL-terminated.
 */
#ifndef VELMORA_H_
#define VELMORA_H_

#include <stdint.h>

#if defined(_WIN32)
#if defined(VELMORA_BUILDING)
#define VELMORA_API __declspec(dllexport)
#else
#define VELMORA_API __declspec(dllimport)
#endif
#else
#define VELMORA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the engine (once; a repeated call keeps it and its state) and loads
 * the segmentation dictionary from the folder named by the environment
 * variable VELMORA_DICT_DIR when it is set and not empty, else from the
 * folder "system" beside the host executable. Returns 0 on success; -1 when
 * the engine cannot be created, the folder cannot be found or its path is
 * unusable, or the dictionary fails to load (the engine, once created, stays
 * usable). */
VELMORA_API int32_t Velmora_Initialize(void);

/* Destroys the engine and everything it holds. Always returns 0. */
VELMORA_API int32_t Velmora_ShutDown(void);

/* Clears the document state; call before every document. Returns 0, or -1
 * when there is no engine. */
VELMORA_API int32_t Velmora_Begin(void);

/* Adds the words of a short structured-data text (GBK, only read) to the
 * word counts of the next document, each with `weight`. Returns 0 (also when
 * the text is null, too short or yields nothing), or -1 when there is no
 * engine. */
VELMORA_API int32_t Velmora_AddStruData(const char* text, int32_t weight);

/* Summarizes the document `text` (GBK, NUL-terminated, writable: its CR and
 * LF bytes are removed in place). Writes a NUL-terminated summary of at most
 * `capacity` bytes, NUL included, to `output`: the document's conclusion
 * section when it has one, otherwise up to 20 of its best sentences in
 * document order. `summarySize` is a number of sentences, or a percentage of
 * the sentence count when `asPercent` is nonzero. Returns the summary's
 * length in bytes (0 when empty), or -1 when there is no engine, `text` or
 * `output` is null, or `capacity` is below 1. */
VELMORA_API int32_t Velmora_End(char* text, char* output, int32_t capacity, int32_t summarySize,
                                unsigned char asPercent);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_H_ */
