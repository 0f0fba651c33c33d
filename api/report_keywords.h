// ReportKeywords: the keywords a report request asks for, drawn from the
// request's own cut of the document and from its structured-data texts,
// which are short and cut again here.
//
// The method is TF-IDF over merged words (words/keywords.h) unless a
// request asks for TextRank (words/textrank.h); a request that asks for
// TextRank or for certain POS tags cuts the document and the structured
// texts again, with tags.
//
// The keyword table is loaded from the dictionary folder on the first
// request that wants keywords, into the engine's heap; a table that is
// missing or damaged makes keywords unavailable, and is not tried again
// until the engine or its folder changes.
#ifndef VELMORA_API_REPORT_KEYWORDS_H_
#define VELMORA_API_REPORT_KEYWORDS_H_

#include <cstdint>

#include "engine/request_hook.h"
#include "engine/summary_engine.h"
#include "platform/exe_path.h"
#include "words/idf_table.h"
#include "words/keywords.h"
#include "words/textrank.h"

namespace velmora {

// The most keywords a report carries.
inline constexpr int32_t kMaxReportKeywords = 100;
// Structured-data texts kept for keywords after this many are left out.
inline constexpr int32_t kMaxKeywordTexts = 32;

enum KeywordMethod {
  kKeywordsTfIdf = 0,
  kKeywordsTextRank = 1,
};

enum KeywordState {
  kKeywordsNotAsked = 0,
  kKeywordsMade = 1,
  kKeywordsUnavailable = 2,
};

class ReportKeywords : public RequestHook {
 public:
  ReportKeywords();
  ~ReportKeywords() override;
  ReportKeywords(const ReportKeywords&) = delete;
  ReportKeywords& operator=(const ReportKeywords&) = delete;

  // The keywords later report requests ask for, 0 for none, by `method`,
  // of the POS tags in `allow` (empty: any).
  int32_t wanted;
  KeywordMethod method;
  TagSet allow;

  // The engine the keywords are drawn with, and its dictionary folder; a
  // new engine or folder drops the table, which is then looked for again.
  void attach(SummaryEngine* engine, const char* folder);
  void detach();
  // Draws keywords from a table the process shares (null: none to be had)
  // instead of one loaded into the engine's heap.
  void useSharedTable(const IdfTable* shared);

  // Forgets the structured texts of the last document.
  void beginDocument();
  // Keeps a copy of a structured-data text (when keywords are wanted).
  void addStructured(const char* text, int32_t weight);
  // Starts a request, with keywords asked for or not: none yet.
  void beginRequest(bool asked) {
    state = asked ? kKeywordsUnavailable : kKeywordsNotAsked;
    count = 0;
  }

  void documentReady(const char* text, int32_t length, const int32_t* boundaries,
                     int32_t entryCount) override;

  // What the last request made.
  KeywordState state;
  int32_t count;
  char words[kMaxReportKeywords][kMaxWordLength + 1];
  int32_t lengths[kMaxReportKeywords];
  double weights[kMaxReportKeywords];
  PosTag tags[kMaxReportKeywords];  // "" when the cut had no tags

 private:
  bool tableReady();
  // The method over `sources`, into `found`; -1 when its memory is missing.
  int32_t extract(const KeywordSource* sources, int32_t sourceCount, Keyword* found, int32_t k);

  SummaryEngine* engine;
  char folder[kPathBufferSize];
  IdfTable table;
  bool tableTried;
  bool tableShared;
  const IdfTable* sharedTable;
  KeywordWork* work;
  TextRankWork* rankWork;
  int32_t textCount;
  char* texts[kMaxKeywordTexts];
  int32_t textWeights[kMaxKeywordTexts];
};

}  // namespace velmora

#endif  // VELMORA_API_REPORT_KEYWORDS_H_
