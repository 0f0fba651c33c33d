// The text of a UTF-8 engine, to GBK and back. The engine reads GBK only, so a
// UTF-8 engine converts the document and its structured data on the way in and
// the summary on the way out, by the rules the velmora command uses: a leading
// byte-order mark is dropped, a character GBK lacks becomes "〓" (U+3013), the
// euro sign is GBK's byte 0x80, and on the way out a byte that starts no GBK
// character becomes U+FFFD.
#ifndef VELMORA_API_TEXT_ENCODING_H_
#define VELMORA_API_TEXT_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Appends the GBK form of the `size` bytes at `utf8` to *gbk. With `origin`,
// also appends, for every GBK byte, the offset in `utf8` of the character it
// came from, then one closing entry: `size`. False when the bytes are not
// valid UTF-8 (or hold a NUL), with the first bad byte's offset in *badOffset.
// May throw std::bad_alloc.
bool utf8ToGbkText(const char* utf8, size_t size, std::string* gbk, std::vector<int32_t>* origin,
                   size_t* badOffset);

// Appends the UTF-8 form of the `size` GBK bytes at `gbk` to *utf8. May throw
// std::bad_alloc.
void gbkToUtf8Text(const char* gbk, size_t size, std::string* utf8);

}  // namespace velmora

#endif  // VELMORA_API_TEXT_ENCODING_H_
