"""Extractive summaries of Chinese documents with the Velmora library.

    >>> import velmora
    >>> velmora.summarize(text)                      # str in, str out
    >>> velmora.summarize(gbk_bytes, percent=10)     # GBK bytes in, bytes out
    >>> velmora.segment("今天天气很好")                # the segmenter's words

str input is converted to GBK as the velmora command converts UTF-8: a
character GBK cannot hold becomes "〓" and a VelmoraWarning gives the count.
The package calls libVelmora.so / Velmora.dll through ctypes; one lock
serializes the calls of all threads, and each process starts its own engine
on first use. See docs/scale-out.md.
"""

import warnings

from . import _gbk
from ._errors import DictionaryError, VelmoraError, VelmoraWarning
from ._library import ENGINE

__all__ = [
    "DictionaryError",
    "Summarizer",
    "VelmoraError",
    "VelmoraWarning",
    "segment",
    "summarize",
]

__version__ = "1.0.0"

MAX_SENTENCES = 20
MIN_CAPACITY = 2
MAX_CAPACITY = 1 << 30
_INT32 = (-(1 << 31), (1 << 31) - 1)
_TEXT_LIMIT = (1 << 31) - 2  # the library's count of bytes + NUL is 32-bit


def _integer(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s must be %d to %d, not %d" % (name, low, high, value))
    return value


def _warn_replaced(count, what):
    if count:
        warnings.warn(
            "%d characters of the %s that GBK cannot hold were replaced by \"〓\"" % (count, what),
            VelmoraWarning,
            stacklevel=4,
        )


def _to_gbk(text, what):
    """(GBK bytes, whether the caller gave str) of a text argument."""
    if isinstance(text, str):
        data, replaced = _gbk.encode(text, what)
        _warn_replaced(replaced, what)
        return data, True
    if isinstance(text, (bytes, bytearray, memoryview)):
        data = bytes(text)
        _gbk.check(data, what)
        return data, False
    raise TypeError("%s must be str or GBK bytes, not %s" % (what, type(text).__name__))


def _struct_items(struct):
    """[(GBK bytes, weight)] of a struct argument: texts, or (text, weight)."""
    if isinstance(struct, (str, bytes, bytearray)):
        raise TypeError("struct must be a sequence of texts or (text, weight) pairs, not a text")
    items = []
    for item in struct:
        if isinstance(item, (tuple, list)):
            if len(item) != 2:
                raise ValueError("a struct item must be a text or a (text, weight) pair")
            text, weight = item
        else:
            text, weight = item, 1
        data, _ = _to_gbk(text, "struct text")
        items.append((data, _integer("struct weight", weight, *_INT32)))
    return items


class Summarizer:
    """A fixed configuration: sentences (1 to 20) or percent (1 to 100, wins
    when given), structured data handed to the library before every document
    (texts, or (text, weight) pairs; weight 1 when not given), and the size
    of the summary buffer in GBK bytes, NUL included."""

    def __init__(self, sentences=5, percent=None, struct=(), capacity=32768):
        if percent is None:
            self.size = _integer("sentences", sentences, 1, MAX_SENTENCES)
            self.as_percent = False
        else:
            self.size = _integer("percent", percent, 1, 100)
            self.as_percent = True
        self.capacity = _integer("capacity", capacity, MIN_CAPACITY, MAX_CAPACITY)
        self.structs = _struct_items(struct)

    def summarize(self, text):
        """The summary of `text`: str for str, bytes (GBK) for bytes. The
        empty string when the document has no conclusion section and no
        sentence of 41 to 1023 GBK bytes ending in its full stop."""
        data, as_str = _to_gbk(text, "text")
        summary = self.summarize_gbk(data)[0]
        return _gbk.decode(summary) if as_str else summary

    def summarize_gbk(self, data, structs=(), conclusion_check=False):
        """(summary, stripped text, conclusion) for checked GBK bytes, with
        `structs` after the configured ones."""
        if len(data) > _TEXT_LIMIT:
            raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
        return ENGINE.summarize(
            data,
            self.structs + list(structs) if structs else self.structs,
            self.size,
            self.as_percent,
            self.capacity,
            conclusion_check,
        )

    __call__ = summarize

    def __repr__(self):
        size = ("percent=%d" if self.as_percent else "sentences=%d") % self.size
        return "Summarizer(%s, struct=<%d items>, capacity=%d)" % (
            size,
            len(self.structs),
            self.capacity,
        )


def summarize(text, sentences=5, percent=None, struct=(), capacity=32768):
    """The summary of `text`; see Summarizer for the arguments."""
    return Summarizer(sentences, percent, struct, capacity).summarize(text)


def segment(text):
    """The segmenter's tokens of `text`, in order, every character in one of
    them (spaces and punctuation included): str for str, bytes for GBK bytes."""
    data, as_str = _to_gbk(text, "text")
    if len(data) > _TEXT_LIMIT:
        raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
    words = ENGINE.segment(data)
    return [_gbk.decode(w) for w in words] if as_str else words
