// iconv-based conversion. "GB18030" covers all of Unicode.
#include <errno.h>
#include <iconv.h>

#include "cli/system/convert.h"
#include "util/utf8.h"

namespace velmora_cli {

namespace {

// iconv's name for `page`; Big5 with the Hong Kong characters first, plain
// Big5 where the C library lacks them.
const char* pageName(CodePage page, bool fallback) {
  return page == CodePage::kGb18030 ? "GB18030" : fallback ? "BIG5" : "BIG5-HKSCS";
}

// iconv_open and iconv_close take a lock of the C library's, which the
// service's threads would queue on: each thread opens a converter once and
// keeps it.
iconv_t threadConverter(CodePage page, bool toPage) {
  struct Cache {
    iconv_t cd[2][2];
    bool opened[2][2] = {};
    ~Cache() {
      for (int p = 0; p < 2; p++) {
        for (int d = 0; d < 2; d++) {
          if (opened[p][d] && cd[p][d] != reinterpret_cast<iconv_t>(-1)) iconv_close(cd[p][d]);
        }
      }
    }
  };
  thread_local Cache cache;
  int p = static_cast<int>(page), d = toPage ? 1 : 0;
  if (!cache.opened[p][d]) {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    for (bool fallback : {false, true}) {
      const char* name = pageName(page, fallback);
      cd = toPage ? iconv_open(name, "UTF-8") : iconv_open("UTF-8", name);
      if (cd != reinterpret_cast<iconv_t>(-1)) break;
    }
    cache.cd[p][d] = cd;
    cache.opened[p][d] = true;
  }
  return cache.cd[p][d];
}

class Converter {
 public:
  // From UTF-8 to `page` when `toPage`, else from `page` to UTF-8, in its
  // initial state.
  Converter(CodePage page, bool toPage) : cd_(threadConverter(page, toPage)) {
    if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts from *pos onward until the end or the first bad sequence;
  // returns 0 at the end, else the errno iconv gave (EILSEQ or EINVAL).
  int run(const std::string& in, size_t* pos, std::string* out) {
    char buffer[4096];
    while (*pos < in.size()) {
      char* src = const_cast<char*>(in.data()) + *pos;
      size_t srcLeft = in.size() - *pos;
      char* dst = buffer;
      size_t dstLeft = sizeof(buffer);
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      int error = r == static_cast<size_t>(-1) ? errno : 0;
      out->append(buffer, static_cast<size_t>(dst - buffer));
      *pos = in.size() - srcLeft;
      if (error == E2BIG) continue;
      if (error != 0) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        return error;
      }
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

}  // namespace

bool codePageAvailable(CodePage page) { return Converter(page, false).ok(); }

bool decodeCodePage(const std::string& in, CodePage page, std::string* out, size_t* badOffset) {
  Converter converter(page, false);
  size_t pos = 0;
  if (!converter.ok() || converter.run(in, &pos, out) != 0) {
    *badOffset = pos;
    return false;
  }
  return true;
}

bool encodeCodePage(const std::string& in, CodePage page, const std::string& replacement,
                    std::string* out, size_t* replaced) {
  Converter converter(page, true);
  if (!converter.ok()) return false;
  size_t pos = 0;
  while (converter.run(in, &pos, out) != 0) {
    // The input is valid UTF-8, so the failure is a character the page
    // lacks: skip that one character.
    out->append(replacement);
    ++*replaced;
    uint32_t code = 0;
    size_t length = util::decodeUtf8(in.data() + pos, in.size() - pos, &code);
    pos += length == 0 ? 1 : length;
  }
  return true;
}

}  // namespace velmora_cli
