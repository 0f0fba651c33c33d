// The exports: loading the dictionary, cutting a GBK text, and the
// extension calls that set the cut's switches and add user words.
#include "nlpe/nlpe.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "nlpe/cut_modes.h"
#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/segment.h"

namespace nlpe {
namespace {

// Token classes written into the tag buffer (documented in nlpe.h).
enum Tag : uint16_t { kTagWord = 1, kTagAlnum = 2, kTagPunct = 3, kTagOther = 4 };

// The library's one state: the loaded dictionary and what the extension
// calls set, which every newly loaded dictionary takes over.
struct Library {
  Dictionary* dict = nullptr;
  bool hmm = false;
  bool folding = true;
  std::vector<UserEntry> callerWords;  // NLPE_LoadUserDict and NLPE_AddWord, in order
  LineReport report = {nullptr, nullptr};
  std::atomic<int32_t> lastError{NLPE_OK};  // NLPE_Cut sets it from any thread
  // The user trie lacks words or switches given since it was built. It is
  // rebuilt once, by the first cut that follows, so that adding n words one
  // at a time costs one build and not n. Cuts only load the flag while it
  // is clear; the lock is taken by the cut that finds it set.
  std::atomic<bool> userStale{false};
  std::mutex rebuild;

  // Gives `d` the switches and rebuilds its user trie from its own
  // user.dict entries followed by the caller's words.
  void apply(Dictionary* d) const {
    d->hmm = hmm;
    d->folding = folding;
    if (callerWords.empty()) {
      buildUserTrie(d->userEntries, d);
      return;
    }
    std::vector<UserEntry> all(d->userEntries);
    all.insert(all.end(), callerWords.begin(), callerWords.end());
    buildUserTrie(all, d);
  }
};

Library library;

// Units that join a number written in digits, as in "1949" + "\xC4\xEA"
// (year): year, month, day, hour, minute, second, ten thousand, 10^8.
bool isNumberUnit(uint16_t code) {
  static const unsigned char kUnits[][2] = {{0xC4, 0xEA} /* year */,   {0xD4, 0xC2} /* month */,
                                            {0xC8, 0xD5} /* day */,    {0xCA, 0xB1} /* hour */,
                                            {0xB7, 0xD6} /* minute */, {0xC3, 0xEB} /* second */,
                                            {0xCD, 0xF2} /* 10^4 */,   {0xD2, 0xDA} /* 10^8 */};
  for (const auto& u : kUnits) {
    if (code == charIndex(u[0], u[1])) return true;
  }
  return false;
}

// Ten thousand and 10^8: they scale the number before them, so in
// traditional runs they join it even where the dictionary has a word they
// start ("30" + "10^4 ton").
bool isMagnitude(uint16_t code) {
  return code == charIndex(0xCD, 0xF2) /* 10^4 */ || code == charIndex(0xD2, 0xDA) /* 10^8 */;
}

// Writes tokens into the caller's arrays, stopping when they are full.
// posTags (NLPE_Cut with tags and the HMM on) gets the part-of-speech HMM's
// tag number of each word it cut, kNoPosTag for the other tokens.
struct Output {
  int32_t* ends;
  uint16_t* tags;
  int32_t capacity;
  int32_t count;
  uint8_t* posTags;

  bool full() const { return count >= capacity; }
  // False when the arrays are full and the token was dropped.
  bool add(int32_t end, uint16_t tag) {
    if (count >= capacity) return false;
    ends[count] = end;
    tags[count] = tag;
    count++;
    return true;
  }
};

// ASCII that jieba.posseg keeps in a block with Chinese characters.
bool isPossegBlockByte(unsigned char c) {
  return isAsciiAlnum(c) || c == '+' || c == '#' || c == '&' || c == '.' || c == '_';
}

bool isAsciiPunct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// End of the run of ASCII letters and digits at p[0]; a '.' between two
// digits stays inside, as in "3.5".
int32_t asciiRunEnd(const unsigned char* p, int32_t pos) {
  for (;;) {
    unsigned char c = p[pos];
    if (isAsciiAlnum(c)) {
      pos++;
    } else if (c == '.' && pos > 0 && isAsciiDigit(p[pos - 1]) && isAsciiDigit(p[pos + 1])) {
      pos++;
    } else {
      return pos;
    }
  }
}

bool isWideDigitAt(const unsigned char* p) { return p[0] == 0xA3 && p[1] >= 0xB0 && p[1] <= 0xB9; }

// End of the run of full-width letters and digits at p[pos]; a full-width
// or ASCII full stop between two full-width digits stays inside.
int32_t wideRunEnd(const unsigned char* p, int32_t pos) {
  for (;;) {
    int len;
    CharClass cls = classify(p + pos, &len);
    if (p[pos] == 0) return pos;
    if (cls == kClassWideDigit || cls == kClassWideLetter) {
      pos += 2;
      continue;
    }
    bool afterDigit = pos >= 2 && isWideDigitAt(p + pos - 2);
    if (afterDigit && cls == kClassWidePoint && p[pos + 2] != 0 && isWideDigitAt(p + pos + 2)) {
      pos += 4;
    } else if (afterDigit && p[pos] == '.' && p[pos + 1] != 0 && isWideDigitAt(p + pos + 1)) {
      pos += 3;
    } else {
      return pos;
    }
  }
}

// Finds the end of the run of Chinese characters at p[start] (one there)
// and writes the run's character codes, folded when kFold, into ws->codes.
// Returns the end; *count is the number of characters and *folded whether
// folding changed one.
template <bool kFold>
int32_t scanChineseRun(const Dictionary& d, const unsigned char* p, int32_t start, Workspace* ws,
                       int* count, bool* folded) {
  const uint16_t* fold = d.fold;
  uint16_t* codes = ws->codes.data();
  size_t room = ws->codes.size();
  bool changed = false;
  size_t n = 0;
  int32_t end = start;
  for (;;) {
    if (!isPlainChinese(p + end)) {
      int len;
      if (p[end] == 0 || classify(p + end, &len) != kClassChinese) break;
    }
    if (n == room) {
      ws->codes.resize(n < 64 ? 64 : 2 * n);
      codes = ws->codes.data();
      room = ws->codes.size();
    }
    const uint16_t c = static_cast<uint16_t>(charIndex(p[end], p[end + 1]));
    if (kFold) {
      codes[n] = fold[c];
      changed |= codes[n] != c;
    } else {
      codes[n] = c;
    }
    n++;
    end += 2;
  }
  *count = static_cast<int>(n);
  *folded = changed;
  return end;
}

// Cuts the run of Chinese characters p[start..) of n characters, whose
// codes are in ws->codes, into words. When the token before it is a number
// and the run opens with a unit that the cut leaves alone, the unit joins
// the number.
void cutChineseRun(const Dictionary& d, int32_t start, int n, bool folded, bool afterNumber,
                   Workspace* ws, Output* out) {
  const uint16_t* codes = ws->codes.data();
  // In a run that folding changed, the magnitudes after a number always
  // join it, as traditional standards write them. Simplified text keeps
  // the rule below, so that it cuts exactly as before folding existed.
  int scale = 0;  // magnitudes taken by the number before the run
  if (afterNumber && folded) {
    while (scale < n && isMagnitude(codes[scale])) scale++;
    if (scale > 0) out->ends[out->count - 1] = start + 2 * scale;
    if (scale == n) return;
  }
  cutRun(d, codes + scale, n - scale, folded, ws, out->posTags != nullptr);
  size_t first = 0;
  if (afterNumber && scale == 0 && ws->ends[0] == 1 && isNumberUnit(codes[0])) {
    out->ends[out->count - 1] = start + 2;
    first = 1;
  }
  const int32_t base = start + 2 * scale;
  const int32_t* ends = ws->ends.data();
  size_t last = ws->ends.size();
  const size_t room = static_cast<size_t>(out->capacity - out->count);
  if (last - first > room) last = first + room;
  int32_t* outEnds = out->ends + out->count;
  uint16_t* outTags = out->tags + out->count;
  for (size_t k = first; k < last; k++) {
    *outEnds++ = base + 2 * ends[k];
    *outTags++ = kTagWord;
  }
  if (out->posTags != nullptr) {
    uint8_t* posTags = out->posTags + out->count - first;
    for (size_t k = first; k < last; k++) posTags[k] = kNoPosTag;
    for (const auto& w : ws->posWords) {
      if (w.first >= first && w.first < last) posTags[w.first] = w.second;
    }
  }
  out->count += static_cast<int32_t>(last - first);
}

}  // namespace
}  // namespace nlpe

using namespace nlpe;

// The exports are called from C: no exception may leave them. Running out
// of memory while loading or cutting is reported as failure.
int32_t Dict_Init(const char* directory, int32_t, int32_t, int32_t, int32_t) {
  Dictionary* d = nullptr;
  try {
    // Files that hold what is loaded already give the same dictionary:
    // keep it rather than build it again. Every process that starts the
    // library calls this, and a worker forked from a loaded process then
    // shares its dictionary's pages instead of building a copy.
    if (library.dict != nullptr && sameDictionaryFiles(directory, *library.dict)) {
      library.lastError = NLPE_OK;
      return 1;
    }
    d = new Dictionary();
    LoadResult r = loadDictionary(directory, library.report, d);
    if (r != kLoaded) {
      delete d;
      // A failed reload keeps the dictionary loaded before.
      library.lastError = r == kLoadNotFound     ? NLPE_ERROR_NOT_FOUND
                          : r == kLoadUnreadable ? NLPE_ERROR_UNREADABLE
                          : r == kLoadNoMemory   ? NLPE_ERROR_NO_MEMORY
                                                 : NLPE_ERROR_DAMAGED;
      return 0;
    }
    library.apply(d);
  } catch (const std::bad_alloc&) {
    delete d;
    library.lastError = NLPE_ERROR_NO_MEMORY;
    return 0;
  } catch (...) {
    delete d;
    library.lastError = NLPE_ERROR_DAMAGED;
    return 0;
  }
  delete library.dict;
  library.dict = d;
  library.userStale.store(false, std::memory_order_release);
  library.lastError = NLPE_OK;
  return 1;
}

int32_t NLPE_SetHmm(int32_t on) {
  const int32_t was = library.hmm;
  library.hmm = on != 0;
  if (library.dict != nullptr) library.dict->hmm = library.hmm;
  return was;
}

// The caller's words or the fold changed: the next cut rebuilds the user
// trie.
static void reapply() {
  if (library.dict != nullptr) library.userStale.store(true, std::memory_order_release);
}

// Brings the user trie up to date before a cut. Several threads may cut at
// once: one rebuilds while the others wait for it. False when memory ran
// out; the next cut tries again.
static bool refreshUserTrie() {
  if (!library.userStale.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> hold(library.rebuild);
  if (!library.userStale.load(std::memory_order_relaxed)) return true;
  try {
    library.apply(library.dict);
  } catch (...) {
    library.dict->user = Trie();
    library.dict->userTables = TrieStorage();
    library.dict->userTags.clear();
    return false;
  }
  library.userStale.store(false, std::memory_order_release);
  return true;
}

int32_t NLPE_SetFolding(int32_t on) {
  const int32_t was = library.folding;
  library.folding = on != 0;
  if (library.folding != (was != 0)) reapply();  // user words are kept folded
  return was;
}

void NLPE_SetLineReport(NLPE_LineReport report, void* context) {
  library.report = LineReport{report, context};
}

// Takes in the entries of user dictionary text, for the file and the
// in-memory loader alike. Throws when memory runs out.
static int32_t takeUserText(const char* text, size_t size, const char* name) {
  std::vector<UserEntry> entries;
  int taken = parseUserDictionary(text, size, name, library.report, &entries);
  library.callerWords.insert(library.callerWords.end(), entries.begin(), entries.end());
  library.lastError = NLPE_OK;
  reapply();
  return taken;
}

int32_t NLPE_LoadUserDict(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    library.lastError = NLPE_ERROR_BAD_ARGUMENT;
    return -1;
  }
  try {
    std::string text;
    LoadResult r = readUserFile(path, &text);
    if (r != kLoaded) {
      library.lastError = r == kLoadNotFound   ? NLPE_ERROR_NOT_FOUND
                          : r == kLoadTooLarge ? NLPE_ERROR_TOO_LARGE
                                               : NLPE_ERROR_UNREADABLE;
      return -1;
    }
    return takeUserText(text.data(), text.size(), path);
  } catch (...) {
    library.lastError = NLPE_ERROR_NO_MEMORY;
    return -1;
  }
}

int32_t NLPE_LoadUserDictData(const char* data, int64_t length, const char* name) {
  if (length < 0 || (data == nullptr && length != 0)) {
    library.lastError = NLPE_ERROR_BAD_ARGUMENT;
    return -1;
  }
  if (length > kMaxUserDictSize) {
    library.lastError = NLPE_ERROR_TOO_LARGE;
    return -1;
  }
  try {
    return takeUserText(data != nullptr ? data : "", static_cast<size_t>(length),
                        name != nullptr ? name : "");
  } catch (...) {
    library.lastError = NLPE_ERROR_NO_MEMORY;
    return -1;
  }
}

int32_t NLPE_AddWord(const char* word, int32_t encoding, int64_t frequency) {
  return NLPE_AddWordTagged(word, encoding, frequency, nullptr);
}

int32_t NLPE_AddWordTagged(const char* word, int32_t encoding, int64_t frequency, const char* tag) {
  if (word == nullptr || (encoding != NLPE_ENCODING_GBK && encoding != NLPE_ENCODING_UTF8) ||
      (tag != nullptr && tag[0] != '\0' && !isUsableTag(tag))) {
    library.lastError = NLPE_ERROR_BAD_ARGUMENT;
    return 0;
  }
  try {
    UserEntry e;
    const char* reason = nullptr;
    if (!parseUserWord(word, strlen(word), encoding == NLPE_ENCODING_UTF8,
                       frequency < 0 ? -1.0 : static_cast<double>(frequency), &e, &reason)) {
      if (library.report.report != nullptr)
        library.report.report(library.report.context, "", 0, reason);
      library.lastError = NLPE_ERROR_BAD_WORD;
      return 0;
    }
    if (tag != nullptr) e.tag = tag;
    library.callerWords.push_back(std::move(e));
    library.lastError = NLPE_OK;
    reapply();
    return 1;
  } catch (...) {
    library.lastError = NLPE_ERROR_NO_MEMORY;
    return 0;
  }
}

void NLPE_ClearWords(void) {
  library.callerWords.clear();
  reapply();
}

int32_t NLPE_LastError(void) { return library.lastError; }

// The calling thread's cutting buffers. Not inlined: the compiler would
// otherwise look the thread's copy up again at every use.
__attribute__((noinline)) static Workspace* threadWorkspace() {
  static thread_local Workspace workspace;
  return &workspace;
}

// Cuts the NUL-terminated text p into *out (HS_Word_Sect's tokens).
static void cutText(const Dictionary* d, const unsigned char* p, Workspace* ws, Output& out) {
  int32_t pos = 0;
  // The last token written is a number that may take a unit. Only a written
  // one: a number dropped for want of room must not hand its unit to the
  // token before it.
  bool afterNumber = false;
  // A number that fills the last entry still takes its unit, so that the
  // first tokens do not depend on entryCount.
  while (p[pos] != 0 && (!out.full() || afterNumber)) {
    int len;
    CharClass cls = classify(p + pos, &len);
    int32_t end;
    switch (cls) {
      case kClassAscii:
        if (isAsciiAlnum(p[pos])) {
          end = asciiRunEnd(p, pos);
          afterNumber = out.add(end, kTagAlnum) && isAsciiDigit(p[end - 1]);
        } else {
          end = pos + 1;
          out.add(end, isAsciiPunct(p[pos]) ? kTagPunct : kTagOther);
          afterNumber = false;
        }
        break;
      case kClassWideDigit:
      case kClassWideLetter:
        end = wideRunEnd(p, pos);
        afterNumber = out.add(end, kTagAlnum) && isWideDigitAt(p + end - 2);
        break;
      case kClassChinese: {
        int n;
        bool folded;
        end = d->folding ? scanChineseRun<true>(*d, p, pos, ws, &n, &folded)
                         : scanChineseRun<false>(*d, p, pos, ws, &n, &folded);
        if (out.posTags != nullptr) {
          ws->posTouchBefore = pos > 0 && isPossegBlockByte(p[pos - 1]);
          ws->posTouchAfter = isPossegBlockByte(p[end]);
        }
        cutChineseRun(*d, pos, n, folded, afterNumber, ws, &out);
        afterNumber = false;
        break;
      }
      case kClassWidePoint:
      case kClassPunctuation:
        end = pos + 2;
        out.add(end, kTagPunct);
        afterNumber = false;
        break;
      default:  // ideographic space, symbols, invalid bytes
        end = pos + len;
        out.add(end, kTagOther);
        afterNumber = false;
        break;
    }
    pos = end;
  }
}

static int32_t segmentText(const char* text, int32_t* boundaries, int32_t entryCount,
                           uint16_t* tagBuffer) {
  const Dictionary* d = library.dict;
  if (d == nullptr || text == nullptr || boundaries == nullptr || tagBuffer == nullptr ||
      entryCount < 1 || !refreshUserTrie())
    return 0;
  Output out{boundaries, tagBuffer, entryCount, 0, nullptr};
  cutText(d, reinterpret_cast<const unsigned char*>(text), threadWorkspace(), out);
  return 1;
}

int32_t HS_Word_Sect(const char* text, int32_t* boundaries, int32_t entryCount, int32_t, int32_t,
                     uint16_t* tagBuffer, int32_t, int32_t) {
  try {
    return segmentText(text, boundaries, entryCount, tagBuffer);
  } catch (...) {
    return 0;
  }
}

int64_t NLPE_WordFrequency(const char* word, int32_t encoding) {
  const Dictionary* d = library.dict;
  if (d == nullptr || word == nullptr ||
      (encoding != NLPE_ENCODING_GBK && encoding != NLPE_ENCODING_UTF8))
    return 0;
  try {
    if (!refreshUserTrie()) return 0;
    UserEntry e;
    const char* reason = nullptr;
    if (!parseUserWord(word, strlen(word), encoding == NLPE_ENCODING_UTF8, 0, &e, &reason))
      return 0;
    bool folded = false;
    if (d->folding) {
      for (uint16_t& c : e.codes) {
        folded |= d->fold[c] != c;
        c = d->fold[c];
      }
    }
    const int n = static_cast<int>(e.codes.size());
    float logp = lookupWord(d->user, e.codes.data(), n);
    if (logp == kDeleted) return 0;
    if (logp == kNonWord) logp = lookupWord(d->main, e.codes.data(), n);
    if (logp == kNonWord && folded) logp = lookupWord(d->regional, e.codes.data(), n);
    if (logp == kNonWord) return 0;
    return llround(exp(double(logp) - d->unknownLogp));
  } catch (...) {
    return 0;
  }
}

int64_t NLPE_TotalFrequency(void) {
  const Dictionary* d = library.dict;
  return d == nullptr ? 0 : llround(exp(-d->unknownLogp));
}

// What NLPE_Cut keeps between calls on a thread: the text with a NUL after
// it, and the default cut's arrays.
struct CutBuffers {
  std::string text;
  std::vector<int32_t> ends;
  std::vector<uint16_t> kinds;
  std::vector<uint8_t> posTags;
};

static int32_t cutFailed(int32_t error) {
  library.lastError.store(error, std::memory_order_relaxed);
  return -1;
}

int32_t NLPE_Cut(const char* text, int32_t length, int32_t mode, int32_t withTags,
                 NLPE_Token* tokens, int32_t capacity) {
  const Dictionary* d = library.dict;
  if (d == nullptr) return cutFailed(NLPE_ERROR_NO_DICTIONARY);
  if (text == nullptr || capacity < 0 || (tokens == nullptr && capacity != 0) ||
      (mode != NLPE_MODE_DEFAULT && mode != NLPE_MODE_SEARCH && mode != NLPE_MODE_ALL))
    return cutFailed(NLPE_ERROR_BAD_ARGUMENT);
  try {
    if (!refreshUserTrie()) return cutFailed(NLPE_ERROR_NO_MEMORY);
    static thread_local CutBuffers buffers;
    CutBuffers& b = buffers;
    const size_t size = length < 0 ? strlen(text) : static_cast<size_t>(length);
    b.text.assign(text, size);  // NUL-terminated, as the cut reads it
    const bool tags = withTags != 0;
    const bool posHmm = tags && d->hmm;
    Workspace* ws = threadWorkspace();
    TokenSink sink{tokens, capacity, 0, tags};
    // Pieces between NULs are cut alone; each NUL is a token of its own.
    const unsigned char* all = reinterpret_cast<const unsigned char*>(b.text.c_str());
    for (size_t start = 0; start <= size;) {
      const size_t end = start + strlen(b.text.c_str() + start);
      const int32_t pieceLength = static_cast<int32_t>(end - start);
      if (pieceLength > 0 && mode == NLPE_MODE_ALL) {
        emitAllTokens(*d, all + start, pieceLength, static_cast<int32_t>(start), ws, &sink);
      } else if (pieceLength > 0) {
        const size_t room = size_t(pieceLength) + 1;
        if (b.ends.size() < room) {
          b.ends.resize(room);
          b.kinds.resize(room);
          b.posTags.resize(room);
        }
        Output out{b.ends.data(), b.kinds.data(), static_cast<int32_t>(room), 0,
                   posHmm ? b.posTags.data() : nullptr};
        cutText(d, all + start, ws, out);
        BaseCut cut{b.ends.data(), b.kinds.data(), out.posTags, out.count};
        emitCutTokens(*d, all + start, static_cast<int32_t>(start), cut, mode == NLPE_MODE_SEARCH,
                      &sink);
      }
      if (end < size) sink.add(static_cast<int32_t>(end), static_cast<int32_t>(end + 1), "x");
      start = end + 1;
    }
    if (sink.count > INT32_MAX) return cutFailed(NLPE_ERROR_TOO_LARGE);
    library.lastError.store(NLPE_OK, std::memory_order_relaxed);
    return static_cast<int32_t>(sink.count);
  } catch (const std::bad_alloc&) {
    return cutFailed(NLPE_ERROR_NO_MEMORY);
  } catch (...) {
    return cutFailed(NLPE_ERROR_NO_MEMORY);
  }
}
