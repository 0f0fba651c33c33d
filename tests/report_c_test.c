/* The report extension from a C host: compiled as C, linked against the
 * shipped library, run with the real segmenter. Returns 0 when every check
 * holds; prints each failed check. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velmora.h"

static int failures = 0;

#define CHECK(condition)                                                \
  do {                                                                  \
    if (!(condition)) {                                                 \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      failures++;                                                       \
    }                                                                   \
  } while (0)

/* Sentences in the "." style, with line breaks inside, between and before
 * them, so that the offsets in the text as passed differ from those after
 * the removal. */
static const char kDocument[] =
    "\r\nRiver towns along the valley rebuilt their water works after the flood.\r\n"
    "Engineers from the river towns met farmers to plan new channels for the fields.\n"
    "The valley council\r\nagreed that the water works and the channels share one budget.\r\n"
    "Farmers in the valley said the new channels brought water to every field this year.\n"
    "Short line.\n";

/* The bytes of text[start, end) without their CR and LF bytes. */
static size_t withoutBreaks(const char* text, int32_t start, int32_t end, char* out) {
  size_t n = 0;
  int32_t i;
  for (i = start; i < end; i++) {
    if (text[i] != '\r' && text[i] != '\n') out[n++] = text[i];
  }
  out[n] = '\0';
  return n;
}

static void checkSentenceReport(void) {
  char text[sizeof(kDocument)];
  char plain[sizeof(kDocument)];
  char summary[512];
  char expected[512];
  char sentence[sizeof(kDocument)];
  VelmoraReport* report = NULL;
  int32_t result;
  int32_t i;
  int32_t picked = 0;
  size_t assembled = 0;

  /* The same request through Velmora_End, for the summary and the result. */
  memcpy(plain, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  result = Velmora_End(plain, expected, sizeof(expected), 2, 0);
  CHECK(result > 0);

  memcpy(text, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  CHECK(Velmora_EndReport(text, summary, sizeof(summary), 2, 0, &report) == result);
  CHECK(strcmp(summary, expected) == 0);
  CHECK(strcmp(text, plain) == 0);
  CHECK(report != NULL);
  if (report == NULL) return;
  CHECK(report->size == (int32_t)sizeof(VelmoraReport));
  CHECK(report->path == VELMORA_PATH_SENTENCES);
  CHECK(report->summaryLength == result);
  CHECK(report->textLength == (int32_t)strlen(kDocument));
  CHECK(report->sentenceCount == 4); /* the short line is no sentence */
  CHECK(report->keywordCount == 0 && report->keywords == NULL);

  /* Sentences in document order, within the text as passed, starting and
   * ending on sentence bytes; the copied ones, in order, are the summary. */
  for (i = 0; i < report->sentenceCount; i++) {
    const VelmoraSentence* s = &report->sentences[i];
    CHECK(s->start >= 0 && s->start < s->end && s->end <= report->textLength);
    CHECK(i == 0 || report->sentences[i - 1].end <= s->start);
    CHECK(kDocument[s->start] != '\r' && kDocument[s->start] != '\n');
    CHECK(kDocument[s->end - 1] == '.');
    CHECK(s->score > 0.0);
    CHECK(s->copied == 0 || s->picked == 1);
    picked += s->picked;
    if (s->copied) {
      size_t n = withoutBreaks(kDocument, s->start, s->end, sentence);
      CHECK(strncmp(summary + assembled, sentence, n) == 0);
      assembled += n;
    }
  }
  CHECK(picked == 2);
  CHECK(assembled == (size_t)result);
  /* The third sentence holds a line break: its range keeps it. */
  CHECK(memchr(kDocument + report->sentences[2].start, '\n',
               (size_t)(report->sentences[2].end - report->sentences[2].start)) != NULL);

  /* Both lists: words as the text spells them, in descending order. */
  CHECK(report->countWordCount > 0 && report->countWordCount <= 10);
  CHECK(report->spreadWordCount > 0 && report->spreadWordCount <= 10);
  for (i = 0; i < report->countWordCount; i++) {
    const VelmoraWord* w = &report->countWords[i];
    CHECK((int32_t)strlen(w->word) == w->length && w->length >= 3);
    CHECK(strstr(kDocument, w->word) != NULL);
    CHECK(i == 0 || report->countWords[i - 1].count >= w->count);
  }
  for (i = 0; i < report->spreadWordCount; i++) {
    const VelmoraWord* w = &report->spreadWords[i];
    CHECK(w->spread >= 0.5);
    CHECK(i == 0 || report->spreadWords[i - 1].spread >= w->spread);
  }

  /* The report is the host's until it frees it: a later request and the
   * engine's end leave it alone. */
  CHECK(Velmora_Begin() == 0);
  memcpy(plain, kDocument, sizeof(kDocument));
  CHECK(Velmora_EndReport(plain, expected, sizeof(expected), 1, 0, NULL) > 0);
  CHECK(Velmora_ShutDown() == 0);
  CHECK(Velmora_Initialize() == 0);
  CHECK(report->sentenceCount == 4 && strstr(kDocument, report->countWords[0].word) != NULL);
  Velmora_FreeReport(report);
}

static void checkConclusionReport(void) {
  /* "结论" (GBK) heads the last section. */
  static const char kConclusion[] =
      "Water came back to the valley.\r\nIt came back to stay.\r\n"
      "\xBD\xE1\xC2\xDB\r\nThe channels\r\nwork.";
  char text[sizeof(kConclusion)];
  char summary[128];
  char extract[sizeof(kConclusion)];
  VelmoraReport* report = NULL;
  int32_t result;

  memcpy(text, kConclusion, sizeof(kConclusion));
  CHECK(Velmora_Begin() == 0);
  result = Velmora_EndReport(text, summary, sizeof(summary), 3, 0, &report);
  CHECK(result == (int32_t)strlen("The channelswork."));
  CHECK(report != NULL);
  if (report == NULL) return;
  CHECK(report->path == VELMORA_PATH_CONCLUSION);
  CHECK(report->sentenceCount == 0 && report->sentences == NULL);
  CHECK(report->extractEnd == (int32_t)strlen(kConclusion));
  withoutBreaks(kConclusion, report->extractStart, report->extractEnd, extract);
  CHECK(strcmp(extract, summary) == 0);
  CHECK(kConclusion[report->extractStart] == 'T');
  Velmora_FreeReport(report);
}

/* Keywords: only asked for, from the document and its structured data. */
static void checkKeywords(void) {
  char text[sizeof(kDocument)];
  char plain[sizeof(kDocument)];
  char summary[512];
  char expected[512];
  VelmoraReport* report = NULL;
  int32_t result;
  int32_t i;

  memcpy(plain, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  result = Velmora_End(plain, expected, sizeof(expected), 2, 0);

  CHECK(Velmora_SetReportKeywords(-1) == -1);
  CHECK(Velmora_SetReportKeywords(5) == 0);
  memcpy(text, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  CHECK(Velmora_AddStruData("Channels for the fields", 3) == 0);
  CHECK(Velmora_EndReport(text, summary, sizeof(summary), 2, 0, &report) == result);
  /* The summary, the text and the plain call are untouched by keywords. */
  CHECK(strcmp(summary, expected) == 0);
  CHECK(strcmp(text, plain) == 0);
  memcpy(text, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  CHECK(Velmora_End(text, summary, sizeof(summary), 2, 0) == result);
  CHECK(report != NULL);
  if (report == NULL) return;
  CHECK(report->keywordState == VELMORA_KEYWORDS_MADE);
  CHECK(report->keywordCount == 5 && report->keywords != NULL);
  for (i = 0; i < report->keywordCount; i++) {
    const VelmoraKeyword* k = &report->keywords[i];
    CHECK((int32_t)strlen(k->word) == k->length && k->length > 0);
    CHECK(strstr(plain, k->word) != NULL || strstr("Channels for the fields", k->word) != NULL);
    CHECK(k->weight > 0.0);
    CHECK(i == 0 || report->keywords[i - 1].weight >= k->weight);
  }
  /* The title's weight lifts "fields" (twice in the text) over the words
   * the text has three times. */
  CHECK(strcmp(report->keywords[0].word, "fields") == 0);
  Velmora_FreeReport(report);

  /* Back to none: a report says they were not asked for. */
  CHECK(Velmora_SetReportKeywords(0) == 0);
  memcpy(text, kDocument, sizeof(kDocument));
  CHECK(Velmora_Begin() == 0);
  CHECK(Velmora_EndReport(text, summary, sizeof(summary), 2, 0, &report) == result);
  CHECK(report != NULL);
  if (report == NULL) return;
  CHECK(report->keywordState == VELMORA_KEYWORDS_NOT_ASKED);
  CHECK(report->keywordCount == 0 && report->keywords == NULL);
  Velmora_FreeReport(report);
}

static void checkRefusals(void) {
  char text[] = "abc";
  char summary[16] = "untouched";
  VelmoraReport* report = (VelmoraReport*)summary; /* must come back null */
  CHECK(Velmora_EndReport(NULL, summary, sizeof(summary), 3, 0, &report) == -1);
  CHECK(report == NULL);
  report = (VelmoraReport*)summary;
  CHECK(Velmora_EndReport(text, summary, 0, 3, 0, &report) == -1);
  CHECK(report == NULL);
  CHECK(strcmp(summary, "untouched") == 0);
  Velmora_FreeReport(NULL);
}

int main(void) {
  char text[] = "abc";
  char summary[16];
  VelmoraReport* report = NULL;
  /* Without an engine. */
  CHECK(Velmora_EndReport(text, summary, sizeof(summary), 3, 0, &report) == -1);
  CHECK(report == NULL);
  /* The dictionary folder "system" sits beside this program. */
  if (Velmora_Initialize() != 0) {
    fprintf(stderr, "Velmora_Initialize failed\n");
    return 1;
  }
  checkSentenceReport();
  checkConclusionReport();
  checkKeywords();
  checkRefusals();
  CHECK(Velmora_ShutDown() == 0);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
