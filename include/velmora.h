/* Velmora: extractive summaries of Chinese documents.
 *
 * Two ways in:
 *  - Engine handles (Velmora_Open ... Velmora_Close, below the five): any
 *    number of engines, each used by one thread at a time, in GBK or UTF-8;
 *    the text is only read. Engines on different threads run in parallel.
 *  - The five original exports, on a default engine of their own. Calling
 *    order: Velmora_Initialize once after loading the library; for each
 *    document Velmora_Begin, any number of Velmora_AddStruData, then one
 *    Velmora_End; Velmora_ShutDown before unloading. All text is GBK,
 *    NUL-terminated. Calls from several threads are taken one at a time,
 *    and a document begun on one thread is finished before another thread's
 *    Velmora_Begin returns (docs/behaviour.md).
 * Velmora_EndReport, Velmora_FreeReport and Velmora_SetReportKeywords are
 * an extension of the five, and Velmora_EmptyReason one of the handles.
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

/* --- Engine handles ---
 *
 * An engine holds the working memory of one document at a time. The
 * dictionary and the keyword table are loaded once per process, by the first
 * Velmora_Open (or Velmora_Initialize), and shared read-only by every
 * engine. Each engine is used by one thread at a time; engines on different
 * threads need no lock between them. */
typedef struct VelmoraEngine VelmoraEngine;

/* A structured-data text that belongs with a document: its words count
 * `weight` times each (Velmora_AddStruData). `length` < 0: NUL-terminated. */
typedef struct VelmoraStructText {
  const char* text;
  int32_t length;
  int32_t weight;
} VelmoraStructText;

/* The encoding of an engine's text, structured data and output. */
#define VELMORA_GBK 0
#define VELMORA_UTF8 1

/* Result codes of the handle calls. Each has a sentence from
 * Velmora_ErrorMessage. VELMORA_OUT_OF_MEMORY (-2) is defined below with
 * the report extension; -1 stays the five exports' plain failure. */
#define VELMORA_OK 0
#define VELMORA_ERROR_BAD_ARGUMENT (-3)       /* a null pointer, a bad length, count or encoding */
#define VELMORA_ERROR_OUTPUT_TOO_SMALL (-4)   /* the summary (UTF-8) does not fit `capacity` */
#define VELMORA_ERROR_BAD_ENCODING (-5)       /* UTF-8 text that is not valid UTF-8 */
#define VELMORA_ERROR_DICTIONARY_MISSING (-6) /* no dictionary folder, or no nlpe.dict in it */
#define VELMORA_ERROR_DICTIONARY_UNREADABLE (-7) /* the folder or nlpe.dict cannot be read */
#define VELMORA_ERROR_DICTIONARY_DAMAGED (-8)    /* nlpe.dict failed its checks */
#define VELMORA_ERROR_DICTIONARY_IN_USE (-9)     /* the process already uses another folder's */
#define VELMORA_ERROR_TOO_LONG (-10)             /* the text is longer than 2^31 - 2 bytes */

/* Opens an engine. `dictionaryFolder` null: the usual search (VELMORA_DICT_DIR
 * when set and not empty, else "system" beside the executable). The first
 * engine of the process loads the dictionary; later ones share it and must
 * name the same folder. `encoding` is VELMORA_GBK or VELMORA_UTF8. Returns
 * VELMORA_OK with a new engine in *engine, or a negative code with *engine
 * null; Velmora_ErrorMessage(NULL) then says why, on the same thread. */
VELMORA_API int32_t Velmora_Open(const char* dictionaryFolder, int32_t encoding,
                                 VelmoraEngine** engine);

/* Summarizes one document: `text` (`length` bytes; < 0: NUL-terminated), in
 * the engine's encoding and never written, with `structCount` structured
 * texts. `summarySize` and `asPercent` as for Velmora_End. Writes the
 * NUL-terminated summary to `output` (`capacity` bytes, NUL included).
 * Returns the summary's length in bytes (0: an empty summary), or a negative
 * code. The summary is the bytes Velmora_End gives for the same GBK text
 * and capacity; in UTF-8 it is their UTF-8 form (characters GBK lacks count
 * as U+3013 "〓"), and VELMORA_ERROR_OUTPUT_TOO_SMALL when that form does not
 * fit. */
VELMORA_API int32_t Velmora_Summarize(VelmoraEngine* engine, const char* text, int32_t length,
                                      const VelmoraStructText* structs, int32_t structCount,
                                      int32_t summarySize, unsigned char asPercent, char* output,
                                      int32_t capacity);

/* The last failure of `engine`, as one sentence in English ("" when its last
 * call succeeded, except that a summary request that succeeded with an empty
 * summary gives why: Velmora_EmptyReasonText). With NULL: the last failed
 * Velmora_Open of the calling thread. The text stays valid until the next
 * call on that engine (or, for NULL, the next Velmora_Open on the thread). */
VELMORA_API const char* Velmora_ErrorMessage(const VelmoraEngine* engine);

/* Closes an engine and releases its memory; NULL is ignored. */
VELMORA_API void Velmora_Close(VelmoraEngine* engine);

/* How an engine cuts and picks sentences. VELMORA_MODE_EXACT (every new
 * engine, and always the five exports): the bytes Velmora_End gives.
 * VELMORA_MODE_READER: sentences end at each of the end marks and at line
 * breaks, a short line without one is a heading whose words count as a
 * title's, any text with a sentence gets a summary, and the picks avoid
 * saying one thing twice (docs/behaviour.md); its reports have the path
 * VELMORA_PATH_READER and list the reader sentences. */
#define VELMORA_MODE_EXACT 0
#define VELMORA_MODE_READER 1

/* Sets the mode of every later Velmora_Summarize and
 * Velmora_SummarizeReport of `engine`. Returns VELMORA_OK, or
 * VELMORA_ERROR_BAD_ARGUMENT for a null engine or an unknown mode (nothing
 * changes then). */
VELMORA_API int32_t Velmora_SetMode(VelmoraEngine* engine, int32_t mode);

/* Why a summary is empty, as the engine decided while it made it: the
 * result of Velmora_EmptyReason and VelmoraReport.emptyReason. */
#define VELMORA_EMPTY_NONE 0 /* the summary is not empty */
/* No conclusion section; a full stop occurs twice, but no sentence of 41 to
 * 1023 bytes ends in it (or none that can be copied). */
#define VELMORA_EMPTY_NO_SENTENCE 1
/* The summary's first sentence, or its conclusion section, does not fit
 * `capacity` with the NUL; `needed` says what the whole summary takes. */
#define VELMORA_EMPTY_CAPACITY 2
/* `summarySize` percent of the document's sentences rounds down to none. */
#define VELMORA_EMPTY_PERCENT 3
/* `summarySize` (not a percentage) asks for no sentence: 0 or less. */
#define VELMORA_EMPTY_ZERO_SIZE 4
/* The text is longer than 2^31 - 2 bytes (VELMORA_ERROR_TOO_LONG on the
 * handles): nothing was read. */
#define VELMORA_EMPTY_TOO_LONG 5
/* The request could not get its working memory (VELMORA_OUT_OF_MEMORY). */
#define VELMORA_EMPTY_OUT_OF_MEMORY 6
/* Keywords alone were asked for: no summary is made. */
#define VELMORA_EMPTY_KEYWORDS_ONLY 7
/* The call failed with another code (a bad argument or encoding, an output
 * too small for the UTF-8 summary): Velmora_ErrorMessage says why. */
#define VELMORA_EMPTY_REFUSED 8
/* No conclusion section, and none of the full stops (U+3002, U+FF0E and
 * ".") occurs twice: the exact mode cuts the text into no sentence. */
#define VELMORA_EMPTY_FEW_FULL_STOPS 9
/* The reader mode found no sentence at all: the text is blank, or holds
 * only marks and spaces. */
#define VELMORA_EMPTY_NO_TEXT 10

/* One English sentence for a VELMORA_EMPTY_* code, a clause to print after
 * "empty summary: " (the library's own; static, never freed): "" for
 * VELMORA_EMPTY_NONE, NULL for an unknown code. After a Velmora_Summarize
 * or Velmora_SummarizeReport that succeeded with an empty summary (not
 * keywords alone), Velmora_ErrorMessage(engine) gives the same sentence. */
VELMORA_API const char* Velmora_EmptyReasonText(int32_t code);

/* Why the last Velmora_Summarize or Velmora_SummarizeReport on `engine`
 * gave an empty summary: VELMORA_EMPTY_NONE when it did not, else one of
 * the VELMORA_EMPTY_* codes above, decided during that request (nothing is
 * asked again). A call that failed gives VELMORA_EMPTY_OUT_OF_MEMORY,
 * VELMORA_EMPTY_TOO_LONG or VELMORA_EMPTY_REFUSED, by its result; an
 * engine that has made no request, VELMORA_EMPTY_REFUSED. When `needed` is
 * not null it receives the bytes the whole summary takes with its NUL:
 * what the request gives with a capacity that holds any summary, counted
 * as the capacity limits it, in GBK bytes also on a UTF-8 engine (whose
 * output must hold the UTF-8 form too); 0 when there is no summary at any
 * capacity, and after a failed call. VELMORA_ERROR_BAD_ARGUMENT (with 0 in
 * `needed`) for a null engine. */
VELMORA_API int32_t Velmora_EmptyReason(const VelmoraEngine* engine, int32_t* needed);

/* --- Extension: the report of a request ---
 *
 * Not one of the five functions above, which behave the same with or without
 * it. Velmora_EndReport makes the same summary as Velmora_End and can also
 * hand back a report of how it was made. Plain C types only, so that C hosts
 * and Python's ctypes read it alike. The report is the library's: release it
 * with Velmora_FreeReport (it stays valid after later requests and after
 * Velmora_ShutDown).
 *
 * Offsets are bytes of the text as the host passed it, before its CR and LF
 * bytes were removed: [start, end) holds the sentence's bytes and any line
 * breaks among them, never those before or after it. */

/* Velmora_EndReport's result when the engine could not get the working
 * memory of the request (Velmora_End gives 0 then, like an empty summary). */
#define VELMORA_OUT_OF_MEMORY (-2)

/* VelmoraReport.path */
#define VELMORA_PATH_NONE 0       /* no summary: the text is too long, or keywords alone */
#define VELMORA_PATH_CONCLUSION 1 /* the conclusion section is the summary */
#define VELMORA_PATH_SENTENCES 2  /* the summary is made of picked sentences */
#define VELMORA_PATH_READER 3     /* the reader mode's sentences are picked */

/* One sentence the engine scored, in document order. */
typedef struct VelmoraSentence {
  int32_t start; /* first byte */
  int32_t end;   /* one past the last byte */
  /* The score that selection compares: the sentence's word weights summed,
   * times its top-ten factor, over its word tokens plus one. In the reader
   * mode, the reader's value of the sentence (docs/behaviour.md). */
  double score;
  int32_t picked; /* 1 when selected (gap fills included), else 0 */
  int32_t copied; /* 1 when its bytes are in the summary, else 0 */
} VelmoraSentence;

/* One word of a top-ten list. */
typedef struct VelmoraWord {
  const char* word; /* GBK, NUL-terminated */
  int32_t length;   /* bytes of word */
  int32_t count;    /* its count: occurrences plus structured-data weights */
  double spread;    /* sum of squared distances of its occurrences from their mean */
} VelmoraWord;

/* VelmoraReport.keywordState */
#define VELMORA_KEYWORDS_NOT_ASKED 0   /* no keywords were asked for */
#define VELMORA_KEYWORDS_MADE 1        /* keywords holds them, best first */
#define VELMORA_KEYWORDS_UNAVAILABLE 2 /* asked, but the keyword table or its memory is missing */

/* One keyword and its weight (TF-IDF over merged words, or the TextRank
 * score of Velmora_Keywords: docs/keywords.md). */
typedef struct VelmoraKeyword {
  const char* word; /* GBK, NUL-terminated */
  int32_t length;
  int32_t reserved;
  double weight;
} VelmoraKeyword;

/* Fields are only ever added at the end: `size` is sizeof(VelmoraReport) of
 * the library that filled it, and a field lies beyond `size` when the
 * library is older than the header. */
typedef struct VelmoraReport {
  int32_t size;
  int32_t path;           /* VELMORA_PATH_* */
  int32_t summaryLength;  /* the result */
  int32_t textLength;     /* bytes of the text as passed */
  int32_t extractStart;   /* conclusion: where the extract starts; else 0 */
  int32_t extractEnd;     /* conclusion: one past its end; else 0 */
  int32_t sentenceCount;  /* sentence and reader paths: the scored sentences, 0 to 5012 */
  int32_t countWordCount; /* words in countWords, 0 to 10 */
  const VelmoraSentence* sentences;
  /* The ten most frequent words, most frequent first. */
  const VelmoraWord* countWords;
  /* The ten most widely spread words, widest first. */
  int32_t spreadWordCount;
  int32_t keywordCount; /* 0: keywords are not made yet */
  const VelmoraWord* spreadWords;
  const VelmoraKeyword* keywords;
  int32_t keywordState; /* VELMORA_KEYWORDS_*; keywordCount may be 0 when made */
  /* Why the summary is empty: VELMORA_EMPTY_* (Velmora_EmptyReason). */
  int32_t emptyReason;
  /* GBK bytes the whole summary takes with its NUL; 0 when there is none
   * (the `needed` of Velmora_EmptyReason). */
  int32_t neededBytes;
  /* The keywords' part-of-speech tags: keyword i's at keywordTags + 8 * i,
   * NUL-terminated ASCII (jieba's tag of its first occurrence; for a merge,
   * its first word's), "" when the request cut without tags (only
   * Velmora_Keywords with TextRank or a tag list cuts with them). Null when
   * there are no keywords. */
  const char* keywordTags;
} VelmoraReport;

/* Velmora_End with a report: the same arguments, the same summary, the same
 * change to `text`, the same result, except VELMORA_OUT_OF_MEMORY (-2) when
 * the request (or its report) could not get its memory. When `report` is not
 * null it receives a new report on success (a result of 0 or more) and null
 * otherwise. */
VELMORA_API int32_t Velmora_EndReport(char* text, char* output, int32_t capacity,
                                      int32_t summarySize, unsigned char asPercent,
                                      VelmoraReport** report);

/* Releases a report from Velmora_EndReport; null is ignored. */
VELMORA_API void Velmora_FreeReport(VelmoraReport* report);

/* Sets how many keywords later reports carry: 0 (the default) for none, at
 * most 100 (more is taken as 100). Returns 0, or -1 for a negative count,
 * which changes nothing. The setting outlives Velmora_ShutDown.
 *
 * Keywords come from the request's own cut of the document and from the
 * structured data added since Velmora_Begin, so set the count before
 * Velmora_AddStruData. Only Velmora_EndReport with a report makes them;
 * Velmora_End never pays for them. The keyword table is read from the
 * dictionary folder on the first request that wants it; when it is missing
 * or damaged, reports say VELMORA_KEYWORDS_UNAVAILABLE. So does a request
 * on the conclusion path whose output overlaps its text. */
VELMORA_API int32_t Velmora_SetReportKeywords(int32_t count);

/* Velmora_Summarize with a report (Velmora_EndReport's), carrying up to
 * `keywordCount` keywords (0 to 100). In UTF-8 the report's offsets are
 * bytes of `text` and its words are UTF-8. `report` may be null; on success
 * it receives a new report, to be released with Velmora_FreeReport.
 *
 * Keywords alone: with `output` null and `capacity` 0 (and a `report`), no
 * summary is made, and the request costs little more than the document's
 * cut and the keywords. It returns 0 and a report with the same keywords
 * and keywordState as a request with a summary, path VELMORA_PATH_NONE, the
 * text's length, emptyReason VELMORA_EMPTY_KEYWORDS_ONLY, and no sentences
 * or top-ten words; `summarySize` and `asPercent` are not used. */
VELMORA_API int32_t Velmora_SummarizeReport(VelmoraEngine* engine, const char* text, int32_t length,
                                            const VelmoraStructText* structs, int32_t structCount,
                                            int32_t summarySize, unsigned char asPercent,
                                            int32_t keywordCount, char* output, int32_t capacity,
                                            VelmoraReport** report);

/* Keyword methods of Velmora_Keywords. */
#define VELMORA_KEYWORDS_TFIDF 0    /* TF-IDF over merged words (docs/keywords.md) */
#define VELMORA_KEYWORDS_TEXTRANK 1 /* jieba's TextRank over single words */

/* Keywords alone, by `method`: up to `count` of them (0 or more than 100:
 * 100), best first, in a new report in *report (the report of
 * Velmora_SummarizeReport's keywords alone), from `text` (`length` bytes;
 * < 0: NUL-terminated) and `structCount` structured texts, in the engine's
 * encoding. `allowTags` null or "" lets words of any part of speech be
 * keywords; otherwise it lists jieba's POS tags ("n,vn,v"), separated by
 * spaces or commas, and only words the segmenter tags with one of them
 * count (jieba's allowPOS). TextRank and a tag list cut the text with tags
 * (NLPE_Cut). Returns VELMORA_OK, or a negative code with *report null:
 * VELMORA_ERROR_BAD_ARGUMENT for a null engine, text or report, an unknown
 * method, a negative count or a tag list that is not one (a tag of 8
 * characters or more, a byte that is no printable ASCII, more than 32
 * tags), and the codes of Velmora_SummarizeReport. */
VELMORA_API int32_t Velmora_Keywords(VelmoraEngine* engine, const char* text, int32_t length,
                                     const VelmoraStructText* structs, int32_t structCount,
                                     int32_t method, int32_t count, const char* allowTags,
                                     VelmoraReport** report);

#ifdef __cplusplus
}
#endif

#endif /* VELMORA_H_ */
