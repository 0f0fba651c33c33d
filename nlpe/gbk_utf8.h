// UTF-8 to GBK conversion for nlpe-cut and user dictionaries, from a table generated out of
// Python's gbk codec (no iconv, so it works the same on Windows).
#ifndef NLPE_GBK_UTF8_H_
#define NLPE_GBK_UTF8_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace nlpe {

// Converts UTF-8 to GBK, appending to *gbk. Characters GBK cannot hold,
// bytes that are not valid UTF-8 and NULs become '?'. For every GBK byte
// appended, *origin gets the offset in `utf8` of the character it came
// from; one more entry, utf8.size(), closes the list.
void utf8ToGbk(const char* utf8, size_t size, std::string* gbk, std::vector<int32_t>* origin);

// The GBK index (gbk.h) of the double-byte character for Unicode code
// point `code`, or -1 when GBK has none.
int gbkIndexOf(uint32_t code);

// The Unicode code point of GBK index `index` (gbk.h), or 0 when that
// double-byte pair is no character.
uint32_t unicodeOfGbkIndex(int index);

}  // namespace nlpe

#endif  // NLPE_GBK_UTF8_H_
