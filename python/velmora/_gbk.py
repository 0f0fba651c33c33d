"""Text at the edge of the library, which reads only GBK.

The rules are the command line's, so both hand the library the same bytes:
a character GBK cannot hold becomes the geta mark (U+3013, GBK A1 FE),
never "?" or "？", which would end the sentence around it; byte 0x80 is the
euro sign (Python's own "gbk" codec lacks it, the system converters have it);
library output that is not GBK becomes U+FFFD one byte at a time.
"""

import codecs
import threading

REPLACEMENT = "\u3013"
REPLACEMENT_BYTES = b"\xa1\xfe"
_EURO = "\u20ac"

_counts = threading.local()


def _encode_errors(exc):
    out = []
    for ch in exc.object[exc.start:exc.end]:
        if ch == _EURO:
            out.append(b"\x80")
        elif "\ud800" <= ch <= "\udfff":
            raise ValueError(
                "not valid text: lone surrogate U+%04X at index %d" % (ord(ch), exc.start)
            )
        else:
            out.append(REPLACEMENT_BYTES)
            _counts.replaced = getattr(_counts, "replaced", 0) + 1
    return b"".join(out), exc.end


def _decode_errors(exc):
    if exc.object[exc.start] == 0x80:
        return _EURO, exc.start + 1
    return "\ufffd", exc.start + 1


def _check_errors(exc):
    if exc.object[exc.start] == 0x80:
        return _EURO, exc.start + 1
    raise exc


codecs.register_error("velmora-gbk-encode", _encode_errors)
codecs.register_error("velmora-gbk-decode", _decode_errors)
codecs.register_error("velmora-gbk-check", _check_errors)


def encode(text, what="text"):
    """GBK bytes of str `text` and the count of replaced characters.

    ValueError for a NUL character (the library would stop there) and for
    lone surrogates; a byte-order mark at the start is dropped.
    """
    at = text.find("\0")
    if at >= 0:
        raise ValueError("%s holds a NUL character at index %d" % (what, at))
    if text.startswith("\ufeff"):
        text = text[1:]
    try:
        return text.encode("gbk"), 0
    except UnicodeEncodeError:
        pass
    _counts.replaced = 0
    data = text.encode("gbk", "velmora-gbk-encode")
    return data, _counts.replaced


def check(data, what="text"):
    """ValueError unless `data` is GBK text without NUL bytes."""
    at = data.find(b"\0")
    if at >= 0:
        raise ValueError("%s holds a NUL byte at offset %d" % (what, at))
    try:
        data.decode("gbk", "velmora-gbk-check")
    except UnicodeDecodeError as e:
        raise ValueError("%s is not valid GBK (bad byte at offset %d)" % (what, e.start)) from None


def decode(data):
    """str of library output; bytes that are not GBK become U+FFFD."""
    return data.decode("gbk", "velmora-gbk-decode")
