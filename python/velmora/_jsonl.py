"""JSON Lines batches, line for line as `velmora summarize --jsonl` writes them.

Input lines are {"id": ANY, "text": "...", "struct": [["TEXT", WEIGHT], ...]};
each gives one result line: the id echoed as written, the summary, its GBK
byte count, whether it is the conclusion section, and when they can be known
for certain the number of sentences and their [start, end) character
offsets in the text. A line that cannot be used gives {"id", "source",
"error"}. Every object ends with "version", the output's schema version. The reader takes what the command's reader takes and fails with
its messages, so a batch gives the same bytes whichever of the two ran it.
"""

import bisect
import json
import re

from . import _gbk

_MAX_DEPTH = 64
# Ends every result object, as in the command: the output's schema version.
VERSION_FIELD = ',"version":1'

_INT32 = (-(1 << 31), (1 << 31) - 1)


class Number(str):
    """A JSON number as written, echoed unchanged."""


class Object(list):
    """A JSON object as its (name, value) pairs in order."""

    def find(self, key):
        # Of duplicate names the last counts, as in common JSON readers.
        for name, value in reversed(self):
            if name == key:
                return value
        return _MISSING


_MISSING = object()


class _Failure(Exception):
    pass


_STRING_RUN = re.compile(rb'[^"\\\x00-\x1f]*')
_NUMBER = re.compile(rb"-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?")
_SPACE = re.compile(rb"[ \t\n\r]*")
_ESCAPES = {
    ord('"'): '"',
    ord("\\"): "\\",
    ord("/"): "/",
    ord("b"): "\b",
    ord("f"): "\f",
    ord("n"): "\n",
    ord("r"): "\r",
    ord("t"): "\t",
}


class _Parser:
    def __init__(self, data):
        self.s = data
        self.pos = 0

    def fail(self, message):
        raise _Failure(message)

    def space(self):
        self.pos = _SPACE.match(self.s, self.pos).end()

    def value(self, depth):
        if depth > _MAX_DEPTH:
            self.fail("nesting too deep")
        self.space()
        if self.pos >= len(self.s):
            self.fail("unexpected end of input")
        c = self.s[self.pos]
        if c == 0x7B:  # {
            return self.object(depth)
        if c == 0x5B:  # [
            return self.array(depth)
        if c == 0x22:  # "
            return self.string()
        for word, result in ((b"true", True), (b"false", False), (b"null", None)):
            if c == word[0]:
                if not self.s.startswith(word, self.pos):
                    self.fail("invalid literal")
                self.pos += len(word)
                return result
        return self.number()

    def number(self):
        start = self.pos
        s = self.s
        if s[self.pos] == 0x2D:
            self.pos += 1
        if self.pos < len(s) and s[self.pos] == 0x30:
            self.pos += 1
        elif not self.digits():
            self.fail("invalid value")
        if self.pos < len(s) and s[self.pos] == 0x2E:
            self.pos += 1
            if not self.digits():
                self.fail("invalid number")
        if self.pos < len(s) and s[self.pos] in b"eE":
            self.pos += 1
            if self.pos < len(s) and s[self.pos] in b"+-":
                self.pos += 1
            if not self.digits():
                self.fail("invalid number")
        return Number(s[start:self.pos].decode("ascii"))

    def digits(self):
        start = self.pos
        while self.pos < len(self.s) and 0x30 <= self.s[self.pos] <= 0x39:
            self.pos += 1
        return self.pos > start

    def hex4(self):
        if self.pos + 4 > len(self.s):
            self.fail("invalid \\u escape")
        code = 0
        for _ in range(4):
            c = self.s[self.pos]
            self.pos += 1
            digit = int(chr(c), 16) if chr(c) in "0123456789abcdefABCDEF" else -1
            if digit < 0:
                self.fail("invalid \\u escape")
            code = code * 16 + digit
        return code

    def string(self):
        s = self.s
        self.pos += 1
        parts = []
        while True:
            end = _STRING_RUN.match(s, self.pos).end()
            parts.append(s[self.pos:end])
            self.pos = end
            if self.pos >= len(s):
                self.fail("unterminated string")
            c = s[self.pos]
            if c == 0x22:
                break
            if c < 0x20:
                self.fail("control character in string")
            self.pos += 1  # backslash
            if self.pos >= len(s):
                self.fail("unterminated string")
            e = s[self.pos]
            self.pos += 1
            if e in _ESCAPES:
                parts.append(_ESCAPES[e].encode())
            elif e == 0x75:  # u
                code = self.hex4()
                if 0xD800 <= code <= 0xDBFF:
                    if not s.startswith(b"\\u", self.pos):
                        self.fail("unpaired surrogate")
                    self.pos += 2
                    low = self.hex4()
                    if not 0xDC00 <= low <= 0xDFFF:
                        self.fail("unpaired surrogate")
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00)
                elif 0xDC00 <= code <= 0xDFFF:
                    self.fail("unpaired surrogate")
                parts.append(chr(code).encode("utf-8"))
            else:
                self.fail("invalid escape")
        self.pos += 1
        # The line is valid UTF-8 and escapes decode to whole characters.
        return b"".join(parts).decode("utf-8")

    def array(self, depth):
        items = []
        self.pos += 1
        self.space()
        if self.pos < len(self.s) and self.s[self.pos] == 0x5D:
            self.pos += 1
            return items
        while True:
            items.append(self.value(depth + 1))
            self.space()
            if self.pos >= len(self.s):
                self.fail("unterminated array")
            c = self.s[self.pos]
            self.pos += 1
            if c == 0x5D:
                return items
            if c != 0x2C:
                self.fail("expected ',' or ']'")

    def object(self, depth):
        members = Object()
        self.pos += 1
        self.space()
        if self.pos < len(self.s) and self.s[self.pos] == 0x7D:
            self.pos += 1
            return members
        while True:
            self.space()
            if self.pos >= len(self.s) or self.s[self.pos] != 0x22:
                self.fail("expected a member name")
            name = self.string()
            self.space()
            if self.pos >= len(self.s) or self.s[self.pos] != 0x3A:
                self.fail("expected ':'")
            self.pos += 1
            members.append((name, self.value(depth + 1)))
            self.space()
            if self.pos >= len(self.s):
                self.fail("unterminated object")
            c = self.s[self.pos]
            self.pos += 1
            if c == 0x7D:
                return members
            if c != 0x2C:
                self.fail("expected ',' or '}'")


def _exact(data):
    p = _Parser(data)
    try:
        v = p.value(0)
        p.space()
        if p.pos != len(data):
            p.fail("unexpected text after the value")
    except _Failure as e:
        raise ValueError("%s at byte %d" % (e, p.pos)) from None
    return v


def _refuse_constant(name):
    raise ValueError(name)


_SURROGATE = re.compile("[\ud800-\udfff]")


def _plain(v, depth):
    """Whether a value from json.loads is one the exact reader gives too:
    no lone surrogates, no nesting past the limit."""
    if depth > _MAX_DEPTH:
        return False
    if isinstance(v, str):
        return isinstance(v, Number) or _SURROGATE.search(v) is None
    if isinstance(v, Object):
        return all(_SURROGATE.search(k) is None and _plain(x, depth + 1) for k, x in v)
    if isinstance(v, list):
        return all(_plain(x, depth + 1) for x in v)
    return True


def parse(data):
    """The value of one JSON text (bytes); ValueError("... at byte N")."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ValueError("not valid UTF-8 at byte %d" % e.start) from None
    # Python's reader is fast and agrees on every text it takes, except
    # those it lets through that ours refuses; anything else goes to ours,
    # which gives the command's value or message.
    try:
        v = json.loads(
            text,
            object_pairs_hook=Object,
            parse_int=Number,
            parse_float=Number,
            parse_constant=_refuse_constant,
        )
    except (ValueError, RecursionError):
        return _exact(data)
    return v if _plain(v, 0) else _exact(data)


_STRING_ESCAPES = {i: "\\u%04x" % i for i in range(0x20)}
_STRING_ESCAPES.update({ord('"'): '\\"', ord("\\"): "\\\\", 10: "\\n", 13: "\\r", 9: "\\t"})


def write_string(s):
    return '"' + s.translate(_STRING_ESCAPES) + '"'


def write(v):
    """Compact JSON of a parsed value, numbers as they were written."""
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, Number):
        return str(v)
    if isinstance(v, str):
        return write_string(v)
    if isinstance(v, Object):
        return "{" + ",".join(write_string(k) + ":" + write(x) for k, x in v) + "}"
    return "[" + ",".join(write(x) for x in v) + "]"


# Summary facts, found from the library's results only.

_CHAR = rb"(?:[\x81-\xfe][\x00-\xff]|[\x00-\x80\xff]|[\x81-\xfe]\Z)"
_EXTENSIONS = rb"(?:\xa1\xb1)?(?:\xd1\xd4)?"  # optional closing quote, then optional 言
_FULL_STOPS = (b"\xa1\xa3", b"\xa3\xae", b".")  # 。 ． .
_PIECES = {
    stop: re.compile(rb"(?:(?!%s)%s)*%s%s" % (re.escape(stop), _CHAR, re.escape(stop), _EXTENSIONS))
    for stop in _FULL_STOPS
}


def _ending_stop(summary):
    for stop in _FULL_STOPS:
        if summary.endswith(stop):
            return stop
        for ext in (b"\xa1\xb1", b"\xd1\xd4"):
            if summary.endswith(stop + ext):
                return stop
    return None


_BREAK = re.compile(rb"[\r\n]")


class _CharIndex:
    """Character index in the original text of byte offsets of the text the
    library left (line breaks removed): characters as GBK cuts them, line
    breaks counted."""

    def __init__(self, original):
        self.original = original
        # breaks[k] - k is the stripped offset the k-th line break stood at.
        self.shifts = [m.start() - k for k, m in enumerate(_BREAK.finditer(original))]

    def at(self, offset):
        """Index of the character holding stripped byte `offset`."""
        o = offset + bisect.bisect_right(self.shifts, offset)
        # Through the byte at o: a character start followed by nothing or a
        # lone lead byte counts one, as does a whole two-byte character.
        return _gbk.count_characters(self.original[: o + 1]) - 1


def describe(original, stripped, summary, conclusion):
    """(sentences or None, offsets or None) of a summary."""
    if not summary:
        return 0, None
    index = _CharIndex(original)
    if len(original) - len(index.shifts) != len(stripped):
        return None, None  # not the same text
    if conclusion:
        start = len(stripped) - len(summary)
        return None, [(index.at(start), index.at(len(stripped) - 1) + 1)]
    stop = _ending_stop(summary)
    if stop is None:
        return None, None
    pattern = _PIECES[stop]
    pieces = []
    pos = 0
    while pos < len(summary):
        m = pattern.match(summary, pos)
        if m is None:
            return None, None
        pieces.append(m.group())
        pos = m.end()
    offsets = []
    start = 0
    for piece in pieces:
        at = stripped.find(piece, start)
        if at < 0 or stripped.find(piece) != at or stripped.find(piece, at + 1) >= 0:
            return len(pieces), None
        offsets.append((index.at(at), index.at(at + len(piece) - 1) + 1))
        start = at + len(piece)
    return len(pieces), offsets


def failure(source, why, id_value=_MISSING):
    head = '{"id":' + ("null" if id_value is _MISSING else write(id_value))
    return (
        head + ',"source":' + write_string(source) + ',"error":' + write_string(why)
        + VERSION_FIELD + "}\n"
    )


def _refuse_nul(text, what, id_value):
    # A JSON string holds any character, but the library reads
    # NUL-terminated text: a "\u0000" would cut it short unseen.
    at = text.find("\0")
    if at >= 0:
        raise _BadLine(
            "%s holds a NUL character (\\u0000) at byte %d of its UTF-8 text, which a "
            "document cannot contain" % (what, len(text[:at].encode("utf-8"))),
            id_value,
        )


class _BadLine(Exception):
    def __init__(self, why, id_value=_MISSING):
        super().__init__(why)
        self.id_value = id_value


def _read_line(line):
    """(id, GBK text, replaced characters, structs) of one input line."""
    try:
        v = parse(line)
    except ValueError as e:
        raise _BadLine("invalid JSON: %s" % e) from None
    if not isinstance(v, Object):
        raise _BadLine("the line is not a JSON object")
    id_value = v.find("id")
    text = v.find("text")
    if not isinstance(text, str) or isinstance(text, Number):
        raise _BadLine('no "text" string', id_value)
    _refuse_nul(text, '"text"', id_value)
    structs = []
    items = v.find("struct")
    if items is not _MISSING and items is not None:
        bad_pairs = '"struct" is not an array of [text, weight] pairs'
        if not isinstance(items, list) or isinstance(items, Object):
            raise _BadLine(bad_pairs, id_value)
        for pair in items:
            if (
                not isinstance(pair, list)
                or isinstance(pair, Object)
                or len(pair) != 2
                or not isinstance(pair[0], str)
                or isinstance(pair[0], Number)
                or not isinstance(pair[1], Number)
            ):
                raise _BadLine(bad_pairs, id_value)
            try:
                weight = int(pair[1])
            except ValueError:
                weight = None
            if weight is None or not _INT32[0] <= weight <= _INT32[1]:
                raise _BadLine(
                    "struct weight %s is not a whole number in the 32-bit range" % pair[1], id_value
                )
            _refuse_nul(pair[0], "a struct text", id_value)
            structs.append((_gbk.encode(pair[0])[0], weight))
    gbk, replaced = _gbk.encode(text)
    return id_value, gbk, replaced, structs


def result_line(summarizer, line, source):
    """(result line, whether it is a summary) of one JSONL input line
    (bytes, line break removed)."""
    try:
        id_value, gbk, replaced, structs = _read_line(line)
    except _BadLine as e:
        return failure(source, str(e), e.id_value), False
    head = '{"id":' + ("null" if id_value is _MISSING else write(id_value))
    return summary_line(head, summarizer, gbk, structs, replaced), True


def summary_line(head, summarizer, gbk, structs=(), replaced=0):
    """The result object of one document, opened by `head` ('{"id":ID' or
    '{"file":NAME'), with the summary's facts; ends in a line break."""
    summary, stripped, conclusion = summarizer.summarize_gbk(gbk, structs, conclusion_check=True)
    sentences, offsets = describe(gbk, stripped, summary, conclusion)
    out = [head, ',"summary":', write_string(_gbk.decode(summary)), ',"bytes":%d' % len(summary)]
    out.append(',"conclusion":' + ("true" if conclusion else "false"))
    if sentences is not None:
        out.append(',"sentences":%d' % sentences)
    if offsets:
        out.append(',"offsets":[' + ",".join("[%d,%d]" % o for o in offsets) + "]")
    if replaced:
        out.append(',"replaced":%d' % replaced)
    if not summary:
        out.append(',"note":' + write_string(_why_empty(summarizer, gbk, structs)))
    out.append(VERSION_FIELD + "}\n")
    return "".join(out)


def _why_empty(summarizer, gbk, structs):
    """The command's note on an empty summary: the library asked again
    without the buffer limit, then for one sentence instead of a percentage."""
    from . import ENGINE

    whole = len(gbk) + 1
    every = summarizer.structs + list(structs) if structs else summarizer.structs
    if summarizer.capacity < whole:
        again = ENGINE.summarize(gbk, every, summarizer.size, summarizer.as_percent, whole)[0]
        if again:
            return (
                "empty summary: its first sentence does not fit --capacity %d (the whole summary "
                "needs %d bytes with its NUL); give a larger --capacity"
                % (summarizer.capacity, len(again) + 1)
            )
    if summarizer.as_percent and ENGINE.summarize(gbk, every, 1, False, whole)[0]:
        return (
            "empty summary: %d percent of this document's sentences rounds down to none; "
            "give a larger -p, or -n" % summarizer.size
        )
    return (
        "empty summary (no conclusion section, and no sentence of 41 to 1023 GBK bytes ending "
        "in the document's full stop)"
    )


def split_lines(lines, first_line=1):
    """(line number, line) of the non-blank lines among `lines` (bytes, with
    or without their line breaks), line breaks and a byte-order mark at the
    start of a line (marked shards joined) removed, as the command does."""
    number = first_line - 1
    for raw in lines:
        number += 1
        line = raw.rstrip(b"\r\n")
        if line.startswith(b"\xef\xbb\xbf"):
            line = line[3:]
        if line.strip(b" \t"):
            yield number, line
