/*
 * Serves the handle calls: opening an engine, running a summary or keyword request on it,
 * answering why its last summary is empty, setting its mode and closing it. summarizeWithEngine
 * clears the handle's message, runs summarizeOnce under a catch-all, then records the empty reason
 * and needed bytes from the engine's request report. summarizeOnce checks every argument and
 * copies the text into GBK before the engine is touched. It then resets the engine and keyword
 * state, enters the structured texts, cuts or summarizes, and turns the result back into the
 * host's encoding. Failures write the handle's message through fail and return a code.
 */
#include "api/engine_handle.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "api/report_builder.h"
#include "api/text_encoding.h"
#include "platform/dictionary_folder.h"

namespace velmora {

namespace {

// The longest text a request takes: its entry count must fit in 32 bits.
const size_t kMaxTextBytes = 0x7FFFFFFEu;

// Writes the formatted reason into the handle's 512-byte message, which vsnprintf cuts short if it
// is longer, and returns `code` so that a check can end with return fail(...).
int32_t fail(VelmoraEngine* h, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(h->message, sizeof(h->message), format, args);
  va_end(args);
  return code;
}

// The bytes of a text given as pointer and length (< 0: up to its NUL), or
// false when it is longer than a request takes.
bool measure(const char* text, int32_t length, size_t* bytes) {
  // A given length is taken as it stands, and the text need not end in a NUL then; only a length
  // found by strlen is checked against kMaxTextBytes.
  if (length >= 0) {
    *bytes = static_cast<size_t>(length);
    return true;
  }
  *bytes = std::strlen(text);
  return *bytes <= kMaxTextBytes;
}

// Offset of the first NUL among `bytes` bytes, or -1.
long nulAt(const char* text, size_t bytes) {
  // Used to refuse texts with an embedded NUL, because the engine works on NUL-terminated copies;
  // the offset goes into the message.
  const void* nul = std::memchr(text, '\0', bytes);
  return nul == nullptr ? -1 : static_cast<const char*>(nul) - text;
}

// Enters the structured texts, in the engine's encoding, into the keyword
// state and, unless `keywordsOnly`, the engine's word counts. VELMORA_OK or
// a code with the engine's message.
int32_t addStructs(VelmoraEngine* h, const VelmoraStructText* structs, int32_t structCount,
                   bool keywordsOnly) {
  // Each item is checked and entered in turn, so a failure at item i returns with the items before
  // it already entered in the engine and the keyword state.
  for (int32_t i = 0; i < structCount; i++) {
    const VelmoraStructText& item = structs[i];
    // Like Velmora_AddStruData: a null text adds nothing.
    if (item.text == nullptr) continue;
    size_t bytes = 0;
    if (!measure(item.text, item.length, &bytes))
      return fail(h, VELMORA_ERROR_TOO_LONG, "structured text %d is longer than 2147483646 bytes",
                  static_cast<int>(i));
    long nul = nulAt(item.text, bytes);
    if (nul >= 0)
      return fail(h, VELMORA_ERROR_BAD_ARGUMENT,
                  "structured text %d holds a NUL byte at offset %ld: no text holds one",
                  static_cast<int>(i), nul);
    // Reused for every item: it is cleared so the conversion or copy starts empty, and it keeps
    // its capacity between items.
    h->structText.clear();
    if (h->encoding == VELMORA_UTF8) {
      size_t bad = 0;
      // No offsets are asked for, since a report maps only the main text back to the host's bytes.
      if (!utf8ToGbkText(item.text, bytes, &h->structText, nullptr, &bad))
        return fail(h, VELMORA_ERROR_BAD_ENCODING,
                    "structured text %d is not valid UTF-8: the byte at offset %zu starts no "
                    "character",
                    static_cast<int>(i), bad);
    } else {
      h->structText.assign(item.text, bytes);
    }
    // A keywords-only request leaves the engine's word counts alone but still feeds the keyword
    // state.
    if (!keywordsOnly) h->engine->addStructuredWords(h->structText.c_str(), item.weight);
    h->keywords.addStructured(h->structText.c_str(), item.weight);
  }
  return VELMORA_OK;
}

// The request's report into *report when one is asked for, from the GBK
// summary's length and, for a UTF-8 engine, the host's summary length `n`
// and text bytes; then the request's result `n`, or a code.
int32_t finishReport(VelmoraEngine* h, int32_t gbkLength, int32_t n, size_t bytes,
                     VelmoraReport** report) {
  if (report == nullptr) return n;
  // The report is built from the GBK work. A UTF-8 engine then gets a converted copy made with the
  // origin offsets, the UTF-8 summary length n and the host's text size, and the GBK report is
  // freed. A null from either step counts as memory running out.
  VelmoraReport* made = buildReport(*h->engine, gbkLength, h->keywords);
  if (made != nullptr && h->encoding == VELMORA_UTF8) {
    VelmoraReport* converted =
        utf8FormOfReport(*made, h->origin.data(), n, static_cast<int32_t>(bytes));
    freeReport(made);
    made = converted;
  }
  if (made == nullptr)
    return fail(h, VELMORA_OUT_OF_MEMORY, "memory ran out: the report could not be made");
  *report = made;
  return n;
}

int32_t summarizeOnce(VelmoraEngine* h, const char* text, int32_t length,
                      const VelmoraStructText* structs, int32_t structCount, int32_t summarySize,
                      unsigned char asPercent, int32_t keywordCount, char* output, int32_t capacity,
                      VelmoraReport** report) {
  // All the checks run before anything is copied, so a refused request leaves the handle's text,
  // origin and engine as the previous request left them.
  if (text == nullptr) return fail(h, VELMORA_ERROR_BAD_ARGUMENT, "the text is null");
  // No output at all asks for the report alone: keywords, no summary.
  const bool keywordsOnly = output == nullptr && capacity == 0 && report != nullptr;
  // Any other request needs a writable output of at least one byte. For example, a null output
  // with capacity 5 is refused, and so is an output with capacity 0 that is not the keywords-only
  // form.
  if (!keywordsOnly && (output == nullptr || capacity < 1))
    return fail(h, VELMORA_ERROR_BAD_ARGUMENT,
                "the output is null or its capacity (%d) leaves no room for the NUL",
                static_cast<int>(capacity));
  // Zero structured texts may come with a null structs pointer.
  if (structCount < 0 || (structCount > 0 && structs == nullptr))
    return fail(h, VELMORA_ERROR_BAD_ARGUMENT, "structCount is %d but structs is %s",
                static_cast<int>(structCount), structs == nullptr ? "null" : "given");
  if (keywordCount < 0)
    return fail(h, VELMORA_ERROR_BAD_ARGUMENT, "keywordCount is negative (%d)",
                static_cast<int>(keywordCount));
  size_t bytes = 0;
  if (!measure(text, length, &bytes))
    return fail(h, VELMORA_ERROR_TOO_LONG, "the text is longer than 2147483646 bytes");
  long nul = nulAt(text, bytes);
  if (nul >= 0)
    return fail(h, VELMORA_ERROR_BAD_ARGUMENT,
                "the text holds a NUL byte at offset %ld: no text holds one", nul);

  // The text first: a text in a bad encoding leaves the engine untouched.
  const bool utf8 = h->encoding == VELMORA_UTF8;
  h->text.clear();
  if (utf8) {
    h->origin.clear();
    size_t bad = 0;
    // Only a report's sentences and conclusion need the offsets.
    std::vector<int32_t>* origin = report != nullptr && !keywordsOnly ? &h->origin : nullptr;
    // bad receives the offset of the first byte that starts no character, and the message reports
    // that offset.
    if (!utf8ToGbkText(text, bytes, &h->text, origin, &bad))
      return fail(h, VELMORA_ERROR_BAD_ENCODING,
                  "the text is not valid UTF-8: the byte at offset %zu starts no character", bad);
  } else {
    h->text.assign(text, bytes);
  }

  // The engine is reset before the structured texts are entered, so the previous request's words
  // are gone. wanted is capped, so a keywordCount above kMaxReportKeywords asks for just that
  // many.
  h->engine->reset();
  h->keywords.beginDocument();
  h->keywords.wanted = keywordCount < kMaxReportKeywords ? keywordCount : kMaxReportKeywords;
  // A structured text that fails here returns after the reset, so the engine holds this request's
  // partial state until the next request.
  int32_t added = addStructs(h, structs, structCount, keywordsOnly);
  if (added != VELMORA_OK) return added;

  const bool withKeywords = report != nullptr && h->keywords.wanted > 0;
  // The shared keyword table is fetched at most once per handle, on its first request that wants
  // keywords, from the folder the handle opened with.
  if (withKeywords && !h->keywordTableFetched) {
    h->keywords.useSharedTable(h->shared->keywordTable(h->folder));
    h->keywordTableFetched = true;
  }
  h->keywords.beginRequest(withKeywords);
  // A null hook makes the engine run without feeding the keyword state.
  RequestHook* hook = withKeywords ? &h->keywords : nullptr;

  if (keywordsOnly) {
    // Keywords alone: the text is only cut, and the report gets a summary length of 0 while the
    // request returns 0.
    if (!h->engine->cutOnly(&h->text[0], hook)) {
      return fail(h, VELMORA_OUT_OF_MEMORY,
                  "memory ran out: the engine could not get the working memory for this document "
                  "(%zu bytes)",
                  bytes);
    }
    return finishReport(h, 0, 0, bytes, report);
  }

  // A summary is part of the text, so the text's size and its NUL hold any
  // summary: a larger capacity changes nothing.
  const size_t gbkBytes = h->text.size();
  char* out = output;
  int32_t room = capacity;
  if (utf8) {
    // A GBK summary cannot be longer than the GBK text, so room is capped at the text's size plus
    // its NUL. For example, a 100-byte GBK text with capacity 4096 gives room 101, and with
    // capacity 50 gives room 50.
    room = gbkBytes < static_cast<size_t>(capacity) ? static_cast<int32_t>(gbkBytes) + 1 : capacity;
    h->gbkOutput.assign(static_cast<size_t>(room), '\0');
    out = &h->gbkOutput[0];
  }
  int32_t n =
      h->engine->summarize(&h->text[0], out, room, summarySize, asPercent, report != nullptr, hook);
  // Memory running out is read from the engine's report, not from n. output is not null here,
  // because the keywords-only form returned above.
  if (h->engine->report.outOfMemory) {
    output[0] = '\0';
    return fail(h, VELMORA_OUT_OF_MEMORY,
                "memory ran out: the engine could not get the working memory for this document "
                "(%zu bytes)",
                bytes);
  }
  if (n < 0) return fail(h, VELMORA_ERROR_BAD_ARGUMENT, "the engine refused the request");

  // The report needs the GBK length, while the host gets the UTF-8 length in n.
  const int32_t gbkLength = n;
  if (utf8) {
    h->utf8Output.clear();
    gbkToUtf8Text(out, static_cast<size_t>(n), &h->utf8Output);
    // The UTF-8 form and its NUL must fit. With capacity 10, a 9-byte summary fits, while a
    // 10-byte one is refused and output is emptied.
    if (h->utf8Output.size() >= static_cast<size_t>(capacity)) {
      output[0] = '\0';
      return fail(h, VELMORA_ERROR_OUTPUT_TOO_SMALL,
                  "the summary takes %zu bytes in UTF-8 with its NUL, and the output holds %d",
                  h->utf8Output.size() + 1, static_cast<int>(capacity));
    }
    std::memcpy(output, h->utf8Output.data(), h->utf8Output.size());
    output[h->utf8Output.size()] = '\0';
    n = static_cast<int32_t>(h->utf8Output.size());
  }

  return finishReport(h, gbkLength, n, bytes, report);
}

}  // namespace

int32_t openEngine(SharedResources* shared, const char* requestedFolder, int32_t encoding,
                   VelmoraEngine** engine, char* message) {
  // The message is cleared first, so a successful open leaves this thread's message empty.
  message[0] = '\0';
  if (engine == nullptr) {
    std::snprintf(message, kOpenMessageSize, "the engine pointer is null");
    return VELMORA_ERROR_BAD_ARGUMENT;
  }
  *engine = nullptr;
  if (encoding != VELMORA_GBK && encoding != VELMORA_UTF8) {
    std::snprintf(message, kOpenMessageSize,
                  "encoding %d is neither VELMORA_GBK (0) nor VELMORA_UTF8 (1)",
                  static_cast<int>(encoding));
    return VELMORA_ERROR_BAD_ARGUMENT;
  }
  char folder[kPathBufferSize];
  // A null folder means the default search; a given folder is copied into the fixed buffer.
  if (requestedFolder == nullptr) {
    if (!dictionaryFolder(folder, sizeof(folder), kNarrowPath)) {
      std::snprintf(message, kOpenMessageSize,
                    "cannot find the dictionary folder: %s is unusable, or the folder of the "
                    "executable (where 'system' must be) cannot be had",
                    kDictionaryVariable);
      return VELMORA_ERROR_DICTIONARY_MISSING;
    }
  } else {
    // A path of exactly kPathBufferSize - 1 bytes still fits with its NUL; one byte more is
    // refused.
    if (std::strlen(requestedFolder) >= sizeof(folder) || requestedFolder[0] == '\0') {
      std::snprintf(message, kOpenMessageSize,
                    "the dictionary folder's path is empty or longer than %zu bytes",
                    sizeof(folder) - 1);
      return VELMORA_ERROR_BAD_ARGUMENT;
    }
    std::snprintf(folder, sizeof(folder), "%s", requestedFolder);
  }

  VelmoraEngine* made = nullptr;
  // Construction may throw. A throw, a SummaryEngine that could not be made, and one whose tables
  // are unusable are all reported as memory running out. Deleting a null engine pointer does
  // nothing, so one cleanup serves every case.
  try {
    made = new VelmoraEngine();
  } catch (...) {
    made = nullptr;
  }
  if (made != nullptr) made->engine = new (std::nothrow) SummaryEngine();
  if (made == nullptr || made->engine == nullptr || !made->engine->usable()) {
    if (made != nullptr) delete made->engine;
    delete made;
    std::snprintf(message, kOpenMessageSize,
                  "memory ran out: a new engine could not get its tables");
    return VELMORA_OUT_OF_MEMORY;
  }
  // The shared open comes once the handle is made, so its failure only has the handle to free, and
  // SharedResources writes the message. closeEngine's shared->closeEngine pairs with this open
  // when it succeeds.
  int32_t opened = shared->openEngine(folder, message, kOpenMessageSize);
  if (opened != VELMORA_OK) {
    delete made->engine;
    delete made;
    return opened;
  }
  made->shared = shared;
  made->encoding = encoding;
  std::snprintf(made->folder, sizeof(made->folder), "%s", folder);
  // The keywords are attached to the handle's own copy of the folder, which lives as long as the
  // handle.
  made->keywords.attach(made->engine, made->folder);
  *engine = made;
  return VELMORA_OK;
}

int32_t summarizeWithEngine(VelmoraEngine* h, const char* text, int32_t length,
                            const VelmoraStructText* structs, int32_t structCount,
                            int32_t summarySize, unsigned char asPercent, int32_t keywordCount,
                            char* output, int32_t capacity, VelmoraReport** report) {
  // The report is set to null before any check, so the host finds null after every failure. A null
  // handle has no message to write.
  if (report != nullptr) *report = nullptr;
  if (h == nullptr) return VELMORA_ERROR_BAD_ARGUMENT;
  h->message[0] = '\0';
  int32_t result;
  try {
    result = summarizeOnce(h, text, length, structs, structCount, summarySize, asPercent,
                           keywordCount, output, capacity, report);
  } catch (...) {
    // Only allocations of the working copies throw.
    if (output != nullptr && capacity > 0) output[0] = '\0';
    result = fail(h, VELMORA_OUT_OF_MEMORY,
                  "memory ran out: the engine could not copy or convert this document");
  }
  // Every result of 0 or more comes after the engine's request, whose
  // report says why its summary is empty.
  const RequestReport& made = h->engine->report;
  // Running out of memory and a text that is too long keep reasons of their own. Every other
  // failure, such as a bad argument, a bad encoding or an output that is too small, becomes
  // VELMORA_EMPTY_REFUSED.
  h->emptyReason = result >= 0                        ? emptyReasonCode(made.emptyReason)
                   : result == VELMORA_OUT_OF_MEMORY  ? VELMORA_EMPTY_OUT_OF_MEMORY
                   : result == VELMORA_ERROR_TOO_LONG ? VELMORA_EMPTY_TOO_LONG
                                                      : VELMORA_EMPTY_REFUSED;
  h->neededBytes = result >= 0 ? neededBytes(made) : 0;
  // A request that succeeded with an empty summary says why; one for
  // keywords alone asked for none.
  const char* why = result == 0 && h->emptyReason != VELMORA_EMPTY_KEYWORDS_ONLY
                        ? emptyReasonText(h->emptyReason)
                        : nullptr;
  // A successful summary that is not empty leaves the message cleared above, and a failure keeps
  // what fail wrote.
  if (why != nullptr) std::snprintf(h->message, sizeof(h->message), "%s", why);
  return result;
}

int32_t emptyReason(const VelmoraEngine* h, int32_t* needed) {
  // A null handle gives needed 0 and VELMORA_ERROR_BAD_ARGUMENT in place of a reason.
  if (needed != nullptr) *needed = h != nullptr ? h->neededBytes : 0;
  return h != nullptr ? h->emptyReason : VELMORA_ERROR_BAD_ARGUMENT;
}

int32_t setMode(VelmoraEngine* h, int32_t mode) {
  if (h == nullptr) return VELMORA_ERROR_BAD_ARGUMENT;
  // An unknown mode leaves the engine's mode unchanged and writes why; a valid mode clears the
  // message.
  if (mode != VELMORA_MODE_EXACT && mode != VELMORA_MODE_READER) {
    std::snprintf(h->message, sizeof(h->message),
                  "mode %d is neither VELMORA_MODE_EXACT (0) nor VELMORA_MODE_READER (1)",
                  static_cast<int>(mode));
    return VELMORA_ERROR_BAD_ARGUMENT;
  }
  h->message[0] = '\0';
  h->engine->mode = mode == VELMORA_MODE_READER ? kReaderMode : kExactMode;
  return VELMORA_OK;
}

void closeEngine(VelmoraEngine* h) {
  if (h == nullptr) return;
  // The keyword state lets go of the engine before the engine is deleted, the shared resources are
  // closed after it, and the handle goes last.
  h->keywords.detach();
  delete h->engine;
  h->shared->closeEngine();
  delete h;
}

}  // namespace velmora
