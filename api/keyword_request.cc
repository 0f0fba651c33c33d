/*
 * Serves Velmora_Keywords. It checks the method, the count and the tag list, then sets the
 * handle's keyword method and tag filter. It runs the keywords-only form of summarizeWithEngine,
 * with no output and capacity 0, and then puts back the TF-IDF method and an empty filter.
 */
#include "api/keyword_request.h"

#include <cstdio>

#include "api/engine_handle.h"
#include "api/report_keywords.h"
#include "words/keywords.h"

namespace velmora {

namespace {

// A request refused before it reached the engine.
int32_t refuse(VelmoraEngine* h, const char* message) {
  // Records the refusal the way summarizeWithEngine would, because these checks come before it is
  // called.
  std::snprintf(h->message, sizeof(h->message), "%s", message);
  h->emptyReason = VELMORA_EMPTY_REFUSED;
  h->neededBytes = 0;
  return VELMORA_ERROR_BAD_ARGUMENT;
}

}  // namespace

int32_t keywordsWithEngine(VelmoraEngine* h, const char* text, int32_t length,
                           const VelmoraStructText* structs, int32_t structCount, int32_t method,
                           int32_t count, const char* allowTags, VelmoraReport** report) {
  if (report != nullptr) *report = nullptr;
  if (h == nullptr) return VELMORA_ERROR_BAD_ARGUMENT;
  // Keywords come only in a report, so a null report pointer is refused.
  if (report == nullptr) return refuse(h, "the report pointer is null: keywords come in a report");
  if (method != VELMORA_KEYWORDS_TFIDF && method != VELMORA_KEYWORDS_TEXTRANK) {
    char message[128];
    std::snprintf(
        message, sizeof(message),
        "method %d is neither VELMORA_KEYWORDS_TFIDF (0) nor VELMORA_KEYWORDS_TEXTRANK (1)",
        static_cast<int>(method));
    return refuse(h, message);
  }
  if (count < 0) {
    char message[64];
    std::snprintf(message, sizeof(message), "the keyword count is negative (%d)",
                  static_cast<int>(count));
    return refuse(h, message);
  }
  TagSet allow;
  if (!parseTagSet(allowTags, &allow)) {
    return refuse(h,
                  "allowTags is not a list of POS tags: give tags of 1 to 7 printable ASCII "
                  "characters, at most 32, separated by spaces or commas");
  }
  // 0 asks for all of them, as many as a report carries.
  const int32_t wanted = count == 0 || count > kMaxReportKeywords ? kMaxReportKeywords : count;
  // For example, a count of 0, or any count above kMaxReportKeywords, asks for kMaxReportKeywords.
  // The method and filter set here apply to this request only, and they are reset below whatever
  // its result.
  ReportKeywords& keywords = h->keywords;
  keywords.method = method == VELMORA_KEYWORDS_TEXTRANK ? kKeywordsTextRank : kKeywordsTfIdf;
  keywords.allow = allow;
  // Keywords alone: no output and no capacity.
  int32_t result =
      summarizeWithEngine(h, text, length, structs, structCount, 0, 0, wanted, nullptr, 0, report);
  // Later summary reports carry the engine's usual keywords again.
  keywords.method = kKeywordsTfIdf;
  keywords.allow.count = 0;
  return result;
}

}  // namespace velmora
