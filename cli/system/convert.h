// Conversion between UTF-8 and GB18030 or Big5, done by the operating system
// (iconv on POSIX, the Win32 code-page functions on Windows). Big5 is
// BIG5-HKSCS where iconv has it, else plain Big5; code page 950 on Windows.
// GBK is not here: the command converts it with the segmenter's table, the
// same on every system.
#ifndef VELMORA_CLI_CONVERT_H_
#define VELMORA_CLI_CONVERT_H_

#include <stddef.h>

#include <string>

namespace velmora_cli {

enum class CodePage { kGb18030, kBig5 };

// False when the system has no converter for `page` (Wine, for one, lacks
// GB18030).
bool codePageAvailable(CodePage page);

// Decodes `in` from `page` to UTF-8, appending to *out. Returns true when all
// of `in` is valid; otherwise returns false with *out holding the conversion
// of the bytes before *badOffset, the offset of the first byte sequence
// that is not a character of `page` (a sequence cut off at the end counts).
bool decodeCodePage(const std::string& in, CodePage page, std::string* out, size_t* badOffset);

// Encodes valid UTF-8 `in` into `page`, appending to *out. A character the
// page cannot hold becomes `replacement` (bytes already in `page`) and is
// counted in *replaced. Returns false only when the system converter is
// unavailable.
bool encodeCodePage(const std::string& in, CodePage page, const std::string& replacement,
                    std::string* out, size_t* replaced);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_CONVERT_H_
