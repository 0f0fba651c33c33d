// The two exports: loading the dictionary and cutting a GBK text.
#include "nlpe/nlpe.h"

#include <stdlib.h>

#include "nlpe/dictionary.h"
#include "nlpe/gbk.h"
#include "nlpe/segment.h"

namespace nlpe {
namespace {

// Token classes written into the tag buffer (documented in nlpe.h).
enum Tag : uint16_t { kTagWord = 1, kTagAlnum = 2, kTagPunct = 3, kTagOther = 4 };

Dictionary* g_dict = nullptr;

// Units that join a number written in digits, as in "1949" + "\xC4\xEA"
// (year): year, month, day, hour, minute, second, ten thousand, 10^8.
bool IsNumberUnit(uint16_t code) {
  static const unsigned char kUnits[][2] = {{0xC4, 0xEA} /* year */,   {0xD4, 0xC2} /* month */,
                                            {0xC8, 0xD5} /* day */,    {0xCA, 0xB1} /* hour */,
                                            {0xB7, 0xD6} /* minute */, {0xC3, 0xEB} /* second */,
                                            {0xCD, 0xF2} /* 10^4 */,   {0xD2, 0xDA} /* 10^8 */};
  for (const auto& u : kUnits) {
    if (code == CharIndex(u[0], u[1])) return true;
  }
  return false;
}

// Writes tokens into the caller's arrays, stopping when they are full.
struct Output {
  int32_t* ends;
  uint16_t* tags;
  int32_t capacity;
  int32_t count;

  bool full() const { return count >= capacity; }
  // False when the arrays are full and the token was dropped.
  bool Add(int32_t end, uint16_t tag) {
    if (count >= capacity) return false;
    ends[count] = end;
    tags[count] = tag;
    count++;
    return true;
  }
};

bool IsAsciiPunct(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// End of the run of ASCII letters and digits at p[0]; a '.' between two
// digits stays inside, as in "3.5".
int32_t AsciiRunEnd(const unsigned char* p, int32_t pos) {
  for (;;) {
    unsigned char c = p[pos];
    if (IsAsciiAlnum(c)) {
      pos++;
    } else if (c == '.' && pos > 0 && IsAsciiDigit(p[pos - 1]) && IsAsciiDigit(p[pos + 1])) {
      pos++;
    } else {
      return pos;
    }
  }
}

bool IsWideDigitAt(const unsigned char* p) { return p[0] == 0xA3 && p[1] >= 0xB0 && p[1] <= 0xB9; }

// End of the run of full-width letters and digits at p[pos]; a full-width
// or ASCII full stop between two full-width digits stays inside.
int32_t WideRunEnd(const unsigned char* p, int32_t pos) {
  for (;;) {
    int len;
    CharClass cls = Classify(p + pos, &len);
    if (p[pos] == 0) return pos;
    if (cls == kClassWideDigit || cls == kClassWideLetter) {
      pos += 2;
      continue;
    }
    bool after_digit = pos >= 2 && IsWideDigitAt(p + pos - 2);
    if (after_digit && cls == kClassWidePoint && p[pos + 2] != 0 && IsWideDigitAt(p + pos + 2)) {
      pos += 4;
    } else if (after_digit && p[pos] == '.' && p[pos + 1] != 0 && IsWideDigitAt(p + pos + 1)) {
      pos += 3;
    } else {
      return pos;
    }
  }
}

// Cuts the run of Chinese characters p[start..end) into words. When the
// token before it is a number and the run opens with a unit that the cut
// leaves alone, the unit joins the number.
void CutChineseRun(const Dictionary& d, const unsigned char* p, int32_t start, int32_t end,
                   bool after_number, Workspace* ws, Output* out) {
  const int n = (end - start) / 2;
  if (ws->codes.size() < size_t(n)) ws->codes.resize(n);
  uint16_t* codes = ws->codes.data();
  for (int k = 0; k < n; k++) {
    codes[k] = static_cast<uint16_t>(CharIndex(p[start + 2 * k], p[start + 2 * k + 1]));
  }
  CutRun(d, codes, n, ws);
  size_t first = 0;
  if (after_number && ws->ends[0] == 1 && IsNumberUnit(codes[0])) {
    out->ends[out->count - 1] = start + 2;
    first = 1;
  }
  for (size_t k = first; k < ws->ends.size() && !out->full(); k++) {
    out->Add(start + 2 * ws->ends[k], kTagWord);
  }
}

}  // namespace
}  // namespace nlpe

using namespace nlpe;

// The two exports are called from C: no exception may leave them. Running
// out of memory while loading or cutting is reported as failure.
int32_t Dict_Init(const char* directory, int32_t, int32_t, int32_t, int32_t) {
  Dictionary* d = nullptr;
  try {
    d = new Dictionary();
    if (!LoadDictionary(directory, d)) {
      delete d;
      return 0;  // a failed reload keeps the dictionary loaded before
    }
  } catch (...) {
    delete d;
    return 0;
  }
  // NLPE_HMM=1 turns the character HMM on, 0 off (default: off).
  const char* hmm = getenv("NLPE_HMM");
  d->hmm = hmm != nullptr && hmm[0] == '1';
  delete g_dict;
  g_dict = d;
  return 1;
}

static int32_t SegmentText(const char* text, int32_t* boundaries, int32_t entryCount,
                           uint16_t* tagBuffer) {
  const Dictionary* d = g_dict;
  if (d == nullptr || text == nullptr || boundaries == nullptr || tagBuffer == nullptr ||
      entryCount < 1)
    return 0;
  static thread_local Workspace ws;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  Output out{boundaries, tagBuffer, entryCount, 0};
  int32_t pos = 0;
  // The last token written is a number that may take a unit. Only a written
  // one: a number dropped for want of room must not hand its unit to the
  // token before it.
  bool after_number = false;
  // A number that fills the last entry still takes its unit, so that the
  // first tokens do not depend on entryCount.
  while (p[pos] != 0 && (!out.full() || after_number)) {
    int len;
    CharClass cls = Classify(p + pos, &len);
    int32_t end;
    switch (cls) {
      case kClassAscii:
        if (IsAsciiAlnum(p[pos])) {
          end = AsciiRunEnd(p, pos);
          after_number = out.Add(end, kTagAlnum) && IsAsciiDigit(p[end - 1]);
        } else {
          end = pos + 1;
          out.Add(end, IsAsciiPunct(p[pos]) ? kTagPunct : kTagOther);
          after_number = false;
        }
        break;
      case kClassWideDigit:
      case kClassWideLetter:
        end = WideRunEnd(p, pos);
        after_number = out.Add(end, kTagAlnum) && IsWideDigitAt(p + end - 2);
        break;
      case kClassChinese: {
        end = pos + 2;
        for (;;) {
          int l;
          if (p[end] == 0 || Classify(p + end, &l) != kClassChinese) break;
          end += 2;
        }
        CutChineseRun(*d, p, pos, end, after_number, &ws, &out);
        after_number = false;
        break;
      }
      case kClassWidePoint:
      case kClassPunctuation:
        end = pos + 2;
        out.Add(end, kTagPunct);
        after_number = false;
        break;
      default:  // ideographic space, symbols, invalid bytes
        end = pos + len;
        out.Add(end, kTagOther);
        after_number = false;
        break;
    }
    pos = end;
  }
  return 1;
}

int32_t HS_Word_Sect(const char* text, int32_t* boundaries, int32_t entryCount, int32_t, int32_t,
                     uint16_t* tagBuffer, int32_t, int32_t) {
  try {
    return SegmentText(text, boundaries, entryCount, tagBuffer);
  } catch (...) {
    return 0;
  }
}
