"""Extractive summaries of Chinese documents with the Velmora library.

    >>> import velmora
    >>> velmora.summarize(text)                      # str in, str out
    >>> velmora.summarize(gbk_bytes, percent=10)     # GBK bytes in, bytes out
    >>> velmora.summarize(text, struct={"茶山": 5})   # structured data, weighted
    >>> velmora.segment("今天天气很好")                # the segmenter's words
    >>> velmora.keywords(text, k=5)                  # [(word, weight)], best first
    >>> velmora.add_word("智慧公交")                  # the user's own words
    >>> velmora.load_userdict("user.dict")           # jieba's format

str input is converted to GBK as the velmora command converts UTF-8: a
character GBK cannot hold becomes "〓" and a VelmoraWarning gives the count.
The package calls libVelmora.so / Velmora.dll through ctypes; one lock
serializes the calls of all threads, and each process starts its own engine
on first use. `python3 -m velmora` and velmora.dask run the velmora command
shipped with the package. See docs/scale-out.md.
"""

import os
import sys
import warnings
from collections.abc import Iterable, Mapping
from typing import List, Optional, Tuple, Union, overload

from . import _gbk, _report
from ._errors import DictionaryError, UserDictWarning, VelmoraError, VelmoraWarning
from ._library import ENGINE
from ._report import Report, ReportSentence, ReportWord
from ._words import add_word, clear_words, load_userdict

__all__ = [
    "DictionaryError",
    "Report",
    "ReportSentence",
    "ReportWord",
    "Summarizer",
    "UserDictWarning",
    "VelmoraError",
    "VelmoraWarning",
    "add_word",
    "clear_words",
    "explain",
    "keywords",
    "load_userdict",
    "segment",
    "summarize",
]

__version__ = "1.0.0"

MAX_SENTENCES = 20
MIN_CAPACITY = 2
MAX_CAPACITY = 1 << 30
_INT32 = (-(1 << 31), (1 << 31) - 1)
_TEXT_LIMIT = (1 << 31) - 2  # the library's count of bytes + NUL is 32-bit

Text = Union[str, bytes, bytearray, memoryview]
# Structured data: texts (weight 1), (text, weight) pairs, or a mapping of
# text to weight.
Struct = Union[Mapping, Iterable]


def _integer(name: str, value: object, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s must be %d to %d, not %d" % (name, low, high, value))
    return value


_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__)) + os.sep


def _warn(message: str) -> None:
    """A VelmoraWarning that points at the first caller outside the package."""
    level, frame = 2, sys._getframe(1)
    while frame is not None and frame.f_code.co_filename.startswith(_PACKAGE_DIR):
        frame = frame.f_back
        level += 1
    warnings.warn(message, VelmoraWarning, stacklevel=level)


def _switch(name: str, value: object) -> Optional[bool]:
    if value is not None and not isinstance(value, bool):
        raise TypeError("%s must be True, False or None, not %s" % (name, type(value).__name__))
    return value


def _to_gbk(text: object, what: str) -> Tuple[bytes, bool]:
    """(GBK bytes, whether the caller gave str) of a text argument."""
    if isinstance(text, str):
        data, replaced = _gbk.encode(text, what)
        if replaced:
            _warn('%d characters of the %s that GBK cannot hold were replaced by "〓"'
                  % (replaced, what))
        return data, True
    if isinstance(text, (bytes, bytearray, memoryview)):
        data = bytes(text)
        _gbk.check(data, what)
        return data, False
    raise TypeError("%s must be str or GBK bytes, not %s" % (what, type(text).__name__))


def _text_arg(text: object) -> Tuple[bytes, bool]:
    """(GBK bytes, whether the caller gave str) of a document argument."""
    data, as_str = _to_gbk(text, "text")
    if len(data) > _TEXT_LIMIT:
        raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
    return data, as_str


def _struct_items(struct: Struct) -> List[Tuple[bytes, int]]:
    """[(GBK bytes, weight)] of a struct argument."""
    if isinstance(struct, (str, bytes, bytearray, memoryview)):
        raise TypeError(
            "struct must be a mapping of text to weight or a sequence of texts or (text, weight)"
            " pairs, not a single text"
        )
    if isinstance(struct, Mapping):
        pairs = list(struct.items())
    elif isinstance(struct, Iterable):
        pairs = []
        for item in struct:
            if isinstance(item, (tuple, list)):
                if len(item) != 2:
                    raise ValueError("a struct item must be a text or a (text, weight) pair")
                pairs.append((item[0], item[1]))
            else:
                pairs.append((item, 1))
    else:
        raise TypeError("struct must be a mapping or a sequence, not %s" % type(struct).__name__)
    items = []
    for text, weight in pairs:
        data, _ = _to_gbk(text, "struct text")
        items.append((data, _integer("struct weight", weight, *_INT32)))
    return items


class Summarizer:
    """A fixed configuration, reused for many documents.

    sentences: 1 to 20 sentences (default 5).
    percent:   1 to 100 percent of the document's sentences; wins when given.
    struct:    structured data (title, keywords...) whose words count extra
               in every document: a mapping {text: weight}, or a sequence of
               texts (weight 1) and (text, weight) pairs. Weights are ints
               in the 32-bit range.
    capacity:  the summary buffer in GBK bytes, NUL included (2 to 2**30).
               A summary whose first sentence does not fit comes out empty,
               with a VelmoraWarning.
    hmm:       True or False turns the segmenter's character HMM on or off
               for these requests (jieba's HMM); None leaves the process's
               setting, off unless changed.
    """

    def __init__(
        self,
        sentences: int = 5,
        percent: Union[int, None] = None,
        struct: Struct = (),
        capacity: int = 32768,
        hmm: Optional[bool] = None,
    ) -> None:
        if percent is None:
            self.size = _integer("sentences", sentences, 1, MAX_SENTENCES)
            self.as_percent = False
        else:
            self.size = _integer("percent", percent, 1, 100)
            self.as_percent = True
        self.capacity = _integer("capacity", capacity, MIN_CAPACITY, MAX_CAPACITY)
        self.structs = _struct_items(struct)
        self.hmm = _switch("hmm", hmm)

    @overload
    def summarize(self, text: str) -> str: ...
    @overload
    def summarize(self, text: Union[bytes, bytearray, memoryview]) -> bytes: ...

    def summarize(self, text):
        """The summary of `text`: str for str, GBK bytes for bytes.

        The empty string when the document has no conclusion section and no
        sentence of 41 to 1023 GBK bytes ending in its full stop, or when
        the first sentence does not fit `capacity` (then with a warning).
        """
        data, as_str = _text_arg(text)
        summary = self._summarize_gbk(data)
        return _gbk.decode(summary) if as_str else summary

    __call__ = summarize

    def _summarize_gbk(self, data: bytes) -> bytes:
        summary = ENGINE.summarize(data, self.structs, self.size, self.as_percent, self.capacity,
                                   self.hmm)
        if not summary and self.capacity < len(data) + 1:
            # Asked again with room for any summary: was the buffer the cause?
            whole = ENGINE.summarize(data, self.structs, self.size, self.as_percent, len(data) + 1,
                                     self.hmm)
            if whole:
                _warn(
                    "empty summary: its first sentence does not fit capacity=%d (the whole "
                    "summary needs %d bytes with its NUL)" % (self.capacity, len(whole) + 1)
                )
        return summary

    def explain(self, text: Text) -> Report:
        """The engine's report on `text`: the summary, the path taken, every
        scored sentence with its offsets, score and pick, and the top words.
        See velmora.Report."""
        data, as_str = _text_arg(text)
        summary, values = ENGINE.report(data, self.structs, self.size, self.as_percent,
                                        self.capacity, self.hmm)
        shift = 1 if as_str and text.startswith("\ufeff") else 0
        return _report.build(summary, values, data, as_str, shift, _gbk.decode)

    def __repr__(self) -> str:
        size = ("percent=%d" if self.as_percent else "sentences=%d") % self.size
        return "Summarizer(%s, struct=<%d items>, capacity=%d, hmm=%r)" % (
            size,
            len(self.structs),
            self.capacity,
            self.hmm,
        )


def summarize(
    text: Text,
    sentences: int = 5,
    percent: Union[int, None] = None,
    struct: Struct = (),
    capacity: int = 32768,
    details: bool = False,
    hmm: Optional[bool] = None,
):
    """The summary of `text` (str for str, GBK bytes for bytes), or with
    details=True the engine's Report on it. See Summarizer for the other
    arguments."""
    summarizer = Summarizer(sentences, percent, struct, capacity, hmm)
    return summarizer.explain(text) if details else summarizer.summarize(text)


def explain(
    text: Text,
    sentences: int = 5,
    percent: Union[int, None] = None,
    struct: Struct = (),
    capacity: int = 32768,
    hmm: Optional[bool] = None,
) -> Report:
    """The engine's Report on `text`: summarize(text, ..., details=True)."""
    return Summarizer(sentences, percent, struct, capacity, hmm).explain(text)


MAX_KEYWORDS = 100


@overload
def keywords(
    text: str, k: int = 10, struct: Optional[Struct] = None, hmm: Optional[bool] = None
) -> List[Tuple[str, float]]: ...
@overload
def keywords(
    text: Union[bytes, bytearray, memoryview],
    k: int = 10,
    struct: Optional[Struct] = None,
    hmm: Optional[bool] = None,
) -> List[Tuple[bytes, float]]: ...


def keywords(text, k=10, struct=None, hmm=None):
    """The best `k` keywords of `text` (0 to 100), best first, as (word,
    weight) tuples like jieba.analyse.extract_tags(text, topK=k,
    withWeight=True): str words for str, GBK bytes for bytes. The engine
    draws them from its own segmentation of the document (TF-IDF over
    merged words, docs/keywords.md); `struct` (a title, say, as for
    summarize) counts its texts' words with their weights. Raises
    VelmoraError when the library's keyword table is missing."""
    k = _integer("k", k, 0, MAX_KEYWORDS)
    hmm = _switch("hmm", hmm)
    structs = _struct_items(struct) if struct is not None else []
    data, as_str = _text_arg(text)
    if k == 0:
        return []
    found = ENGINE.keywords(data, structs, k, hmm)
    return [(_gbk.decode(w), weight) for w, weight in found] if as_str else found


@overload
def segment(text: str, hmm: Optional[bool] = None) -> List[str]: ...
@overload
def segment(text: Union[bytes, bytearray, memoryview], hmm: Optional[bool] = None) -> List[bytes]: ...


def segment(text, hmm=None):
    """The segmenter's tokens of `text`, in order, every character in one of
    them (spaces and punctuation included): str for str, bytes for GBK bytes.
    hmm: True or False for the character HMM on this call (jieba's HMM);
    None leaves the process's setting, off unless changed."""
    hmm = _switch("hmm", hmm)
    data, as_str = _text_arg(text)
    words = ENGINE.segment(data, hmm)
    return [_gbk.decode(w) for w in words] if as_str else words
