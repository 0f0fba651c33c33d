// The host's copy of the engine's report: one block from the ordinary
// allocator, so that it outlives the request, the next reset and the engine.
#ifndef VELMORA_API_REPORT_BUILDER_H_
#define VELMORA_API_REPORT_BUILDER_H_

#include <cstdint>

#include "api/report_keywords.h"
#include "engine/summary_engine.h"
#include "velmora.h"

namespace velmora {

// A new report of the engine's last request, which was detailed and gave
// `summaryLength`, with the `keywords` it made; null when the memory cannot
// be had.
VelmoraReport* buildReport(const SummaryEngine& engine, int32_t summaryLength,
                           const ReportKeywords& keywords);

// The report of a UTF-8 engine's request from the `gbk` report of its GBK
// copy: offsets through `origin` (for each GBK byte, the offset of its
// character in the host's text; one more entry closes it), words in UTF-8,
// and the given summary and text lengths. Null when the memory cannot be had.
VelmoraReport* utf8FormOfReport(const VelmoraReport& gbk, const int32_t* origin,
                                int32_t summaryLength, int32_t textLength);

// Releases a report from buildReport; null is ignored.
void freeReport(VelmoraReport* report);

// The VELMORA_EMPTY_* code of an empty summary's reason.
int32_t emptyReasonCode(EmptyReason reason);
// Velmora_EmptyReasonText: the sentence of a VELMORA_EMPTY_* code ("" for
// VELMORA_EMPTY_NONE), null for an unknown code.
const char* emptyReasonText(int32_t code);
// The bytes the whole summary of `report`'s request takes with its NUL; 0
// when there is none.
inline int32_t neededBytes(const RequestReport& report) {
  return report.wholeLength > 0 ? report.wholeLength + 1 : 0;
}

}  // namespace velmora

#endif  // VELMORA_API_REPORT_BUILDER_H_
