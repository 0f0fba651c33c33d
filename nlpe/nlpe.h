/* NLPE: dictionary-based Chinese word segmenter for GBK text.
 *
 * Exported by name with C linkage from NLPE.dll / libNLPE.so: the two
 * calls every caller uses (Dict_Init, HS_Word_Sect) and the extension calls
 * below them (NLPE_*), for callers that set the cut's switches or add words.
 * Dict_Init and HS_Word_Sect alone cut as the library's defaults say.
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
 * separator; '/' or '\\'): nlpe.dict, built from jieba's and OpenCC's data,
 * and the optional user dictionary user.dict (the format of
 * NLPE_LoadUserDict; its skipped lines go to the line report).
 * The four numbers are accepted for compatibility and ignored (callers pass
 * 100, 200, 1048576, 4: nlpe::dictInit below). Returns 1 on success, 0 when nlpe.dict is
 * missing, not a regular file, unreadable or damaged. A user.dict that is
 * not a regular file, unreadable or over 64 MB is left out. Neither file is
 * waited on (a FIFO is refused). Calling it again loads anew; when that fails the
 * dictionary loaded before stays in use; NLPE_LastError tells why it
 * failed. It must not run while another thread cuts. The switches and the
 * words given through the extension calls outlive it: a new dictionary
 * starts with them. */
NLPE_API int32_t Dict_Init(const char* directory, int32_t reserved1, int32_t reserved2,
                           int32_t reserved3, int32_t reserved4);

/* Cuts the NUL-terminated GBK `text` into tokens. Writes into `boundaries`
 * the byte offset just past each token, in order (token 0 starts at offset
 * 0, each token starts where the one before ended), and one tag per token
 * into `tagBuffer`. Never writes more than `entryCount` entries into either
 * array; a token list shorter than `entryCount` is followed by the zero the
 * caller left there. Callers pass -1, 1, 2048 and 0 for the four constants
 * (nlpe::wordSect below).
 * Returns 1 on success, 0 when no dictionary is loaded, an argument is
 * unusable, or memory ran out while taking in the words given through the
 * extension calls since the last cut (the next cut tries again).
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

/* ---- Extension calls ----
 * Each acts on the loaded dictionary from the next cut on and is remembered
 * for every later Dict_Init of the process (one made before any Dict_Init
 * applies to the first). Words are taken in by the first cut after them, in
 * one build of the user trie however many were added. Like Dict_Init, none
 * may run while another thread cuts. */

/* Turns the character HMM on (nonzero) or off (0): it joins stretches of
 * single characters no dictionary word covers into words, as jieba's
 * HMM=True does. Off at start. Returns the previous setting (1 or 0). */
NLPE_API int32_t NLPE_SetHmm(int32_t on);

/* Turns folding on (nonzero) or off (0): each character is looked up as its
 * simplified form (OpenCC's table, compiled into nlpe.dict), so traditional
 * text finds the dictionary's words. Tokens keep the text's own bytes. On
 * at start; simplified text cuts the same either way. Returns the previous
 * setting (1 or 0). */
NLPE_API int32_t NLPE_SetFolding(int32_t on);

/* Receives one skipped user-dictionary line: the file as the caller named
 * it (user.dict's path for Dict_Init), the line number from 1, and the
 * reason in English. For NLPE_AddWord, file is "" and line 0. The strings
 * live only during the call. */
typedef void (*NLPE_LineReport)(void* context, const char* file, int32_t line, const char* reason);

/* Sets the function that receives skipped lines, or none (null, the
 * start): skipped lines are then dropped silently. */
NLPE_API void NLPE_SetLineReport(NLPE_LineReport report, void* context);

/* Reads a user dictionary file (path as fopen takes it; a regular file of
 * at most 64 MB) and adds its words. The format is jieba's: one
 * "word [frequency] [tag]" per line, LF or CRLF, in UTF-8 or GBK: UTF-8
 * when the file starts with a byte-order mark, or is valid UTF-8 whose
 * characters are likelier than its GBK reading; GBK otherwise. The word is
 * made of Chinese characters; a frequency of 0 removes the word; without
 * one the word gets the smallest frequency that keeps it whole. Later
 * entries replace earlier ones, and user words replace the dictionary's.
 * Every line that is neither blank nor usable is reported and skipped.
 * Returns the number of entries taken, or -1 when the file cannot be read
 * (NLPE_LastError). */
NLPE_API int32_t NLPE_LoadUserDict(const char* path);

/* Text encodings of NLPE_AddWord. */
#define NLPE_ENCODING_GBK 0
#define NLPE_ENCODING_UTF8 1

/* Adds one word (NUL-terminated, in `encoding`) as a user dictionary line
 * would: `frequency` > 0 sets it, 0 removes the word, < 0 gives the
 * smallest that keeps it whole. Returns 1, or 0 when the word is unusable
 * (reported to the line report; NLPE_LastError). */
NLPE_API int32_t NLPE_AddWord(const char* word, int32_t encoding, int64_t frequency);

/* Forgets every word given through NLPE_LoadUserDict and NLPE_AddWord;
 * user.dict's words stay. */
NLPE_API void NLPE_ClearWords(void);

/* NLPE_AddWord with a part-of-speech tag: 1 to 7 ASCII letters, jieba's
 * tag set ("n", "nr", "v", ...). The tag replaces the word's dictionary
 * tag; null or "" keeps the tag the word has (a word no dictionary tags
 * is then tagged "x"). Returns 1, or 0 when the word or the tag is unusable
 * (NLPE_LastError: NLPE_ERROR_BAD_WORD, NLPE_ERROR_BAD_ARGUMENT). */
NLPE_API int32_t NLPE_AddWordTagged(const char* word, int32_t encoding, int64_t frequency,
                                    const char* tag);

/* NLPE_LoadUserDict over `length` bytes of user dictionary text in memory
 * (the same format and encoding guess); `name` names it in line reports
 * (null: ""). Returns the number of entries taken, or -1 for a null `data`
 * with a nonzero length, a negative length or one over 64 MB
 * (NLPE_ERROR_BAD_ARGUMENT, NLPE_ERROR_TOO_LARGE). */
NLPE_API int32_t NLPE_LoadUserDictData(const char* data, int64_t length, const char* name);

/* The frequency of a word (NUL-terminated, in `encoding`) as the cut uses
 * it: a user word's, else the dictionary's; 0 when the word is in neither,
 * was removed, is unusable or no dictionary is loaded. Frequencies are
 * kept as log probabilities in single precision, so a large one comes back
 * rounded (to about 7 significant digits). */
NLPE_API int64_t NLPE_WordFrequency(const char* word, int32_t encoding);

/* The dictionary's frequency total, which every word's probability is
 * divided by (user words do not change it); 0 when no dictionary is
 * loaded. */
NLPE_API int64_t NLPE_TotalFrequency(void);

/* ---- Tokens with offsets and part-of-speech tags ---- */

/* Modes of NLPE_Cut. */
#define NLPE_MODE_DEFAULT 0 /* HS_Word_Sect's tokens */
#define NLPE_MODE_SEARCH 1  /* jieba's cut_for_search: words and their dictionary n-grams */
#define NLPE_MODE_ALL 2     /* jieba's cut_all: every dictionary word in the text */

/* One token: bytes start..end of the GBK text, and its part-of-speech tag,
 * NUL-terminated ASCII ("" when tags were not asked for). */
typedef struct NLPE_Token {
  int32_t start;
  int32_t end;
  char tag[8];
} NLPE_Token;

/* Cuts `length` bytes of GBK `text` (`length` < 0: up to its NUL) in
 * `mode`, writing at most `capacity` tokens into `tokens` (null when
 * `capacity` is 0). Returns the number of tokens the whole text has, which
 * may exceed `capacity` (call again with room for all of them), or -1 when
 * no dictionary is loaded, an argument is unusable, memory ran out or the
 * count does not fit (NLPE_LastError: NLPE_ERROR_NO_DICTIONARY,
 * _BAD_ARGUMENT, _NO_MEMORY, _TOO_LARGE).
 *
 * NLPE_MODE_DEFAULT gives exactly HS_Word_Sect's tokens, in order, each
 * starting where the one before ended. NLPE_MODE_SEARCH gives them too, and
 * before each word of more than two characters its 2-grams that are
 * dictionary words, then (more than three) its 3-grams. NLPE_MODE_ALL gives,
 * for each position of a run of Chinese characters, every dictionary word
 * starting there, and characters no word covers alone; runs of ASCII
 * letters and digits are one token, and other text between spaces is one
 * token, as jieba's cut_all has them. Tokens of these two modes overlap.
 * A NUL inside `length` bytes is a token of its own.
 *
 * withTags nonzero: each token gets jieba's tag: a word the user tagged,
 * the user's tag; a dictionary word, the dictionary's; a number (digits, or
 * Chinese numerals joined as one word) "m"; letters, or letters and digits,
 * "eng"; anything else "x" (a single character no dictionary lists
 * included). With the HMM on (NLPE_SetHmm), the stretches of single
 * characters it would join, and a single character beside ASCII letters
 * or digits, are cut and tagged by jieba's part-of-speech HMM instead, as
 * jieba.posseg does, so those tokens can differ from the untagged cut's.
 * See docs/segmenter.md. Threads may cut at once, as with
 * HS_Word_Sect. */
NLPE_API int32_t NLPE_Cut(const char* text, int32_t length, int32_t mode, int32_t withTags,
                          NLPE_Token* tokens, int32_t capacity);

/* Why the last Dict_Init, NLPE_LoadUserDict(Data), NLPE_AddWord(Tagged) or
 * NLPE_Cut of the process failed, or NLPE_OK after one that succeeded. */
#define NLPE_OK 0
#define NLPE_ERROR_NOT_FOUND 1  /* no such file (nlpe.dict, or the user dictionary) */
#define NLPE_ERROR_UNREADABLE 2 /* not a regular file, or the system refuses it */
#define NLPE_ERROR_DAMAGED 3    /* nlpe.dict's contents failed a check */
#define NLPE_ERROR_NO_MEMORY 4  /* memory ran out: the files may be sound */
#define NLPE_ERROR_TOO_LARGE 5  /* a user dictionary over 64 MB */
#define NLPE_ERROR_BAD_ARGUMENT 6
#define NLPE_ERROR_BAD_WORD 7      /* NLPE_AddWord: the word is unusable */
#define NLPE_ERROR_NO_DICTIONARY 8 /* NLPE_Cut: no Dict_Init has succeeded */
NLPE_API int32_t NLPE_LastError(void);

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
