// Text encodings at the edges of the tool: documents arrive as UTF-8, GBK,
// GB18030 or Big5 and the library reads only GBK; summaries leave in the encoding the
// user asked for.
#ifndef VELMORA_CLI_TEXT_H_
#define VELMORA_CLI_TEXT_H_

#include <stddef.h>

#include <string>

namespace velmora_cli {

enum class Encoding { kAuto, kUtf8, kGbk, kGb18030, kBig5 };

// Parses "auto", "utf-8" (or "utf8"), "gbk" (or "cp936"), "gb18030", "big5"
// (or "big5-hkscs", "cp950").
bool parseEncoding(const std::string& name, Encoding* encoding);
const char* encodingName(Encoding encoding);

// False when this system cannot convert `encoding` (GB18030 under Wine).
bool encodingAvailable(Encoding encoding);

// True when [data, data + size) is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF); otherwise *badOffset is the first bad
// byte.
bool isUtf8(const char* data, size_t size, size_t* badOffset);

// The GBK bytes that stand for a character GBK cannot hold: the geta mark
// (U+3013). Neither "?" nor "？", which would end the sentence around it.
extern const char kGbkReplacement[];

// The encoding `auto` settles on for a whole input: the one guess every
// component shares (util::guessEncoding), which prefers the reading that is
// Chinese text, kept to readings this system's converter takes whole.
// kAuto when it is text in none of them, or when GBK and Big5 are both
// doubtful and Big5 looks likelier; *doubt (may be null) then says so and
// names the likely encoding.
Encoding detectEncoding(const std::string& raw, std::string* doubt = nullptr);

// The refusal of input with a NUL byte at `offset`: no text holds one.
std::string nulRefusal(size_t offset);

// Converts a document (or a structured-data text) to GBK. kAuto decides with
// detectEncoding on the whole of `raw`; a UTF-8 byte-order mark is dropped.
// Characters GBK cannot hold become kGbkReplacement, counted in *replaced,
// except in Big5 input, which is refused then (Hong Kong characters would
// otherwise vanish from traditional text).
// Fails, with a message in *error, on NUL bytes and on bytes that are not
// text in the input encoding: the message names the encoding, the offset of
// the first bad byte and the --encoding to give instead. *used tells the
// encoding read.
bool toGbk(const std::string& raw, Encoding encoding, std::string* gbk, size_t* replaced,
           Encoding* used, std::string* error);

// Converts library output (GBK) to `encoding` (not kAuto). GBK output is the
// bytes as they are; otherwise bytes that are not GBK become U+FFFD (or "?"
// in GB18030), counted in *replaced.
std::string fromGbk(const std::string& gbk, Encoding encoding, size_t* replaced);

}  // namespace velmora_cli

#endif  // VELMORA_CLI_TEXT_H_
