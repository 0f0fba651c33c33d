"""Extractive summaries of Chinese documents with the Velmora library.

    >>> import velmora
    >>> velmora.summarize(text)                      # str in, str out
    >>> velmora.summarize(gbk_bytes, percent=10)     # GBK bytes in, bytes out
    >>> velmora.summarize(text, struct={"茶山": 5})   # structured data, weighted
    >>> velmora.summarize(text, mode="reader")       # the reader mode
    >>> velmora.segment("今天天气很好")                # the segmenter's words
    >>> velmora.lcut("今天天气很好", cut_all=True)     # jieba's cut, lcut, tokenize...
    >>> velmora.posseg.lcut("今天天气很好")            # jieba.posseg's pairs
    >>> velmora.keywords(text, k=5)                  # [(word, weight)], best first
    >>> velmora.analyse.textrank(text, topK=5)      # jieba.analyse's functions
    >>> velmora.add_word("智慧公交")                  # the user's own words
    >>> velmora.load_userdict("user.dict")           # jieba's format

str input goes to the library as UTF-8, which it converts to GBK as the
velmora command does: a character GBK cannot hold becomes "〓" and a
VelmoraWarning gives the count (segment and jieba's cut functions keep such
characters in their words, as `velmora segment` does); an empty summary
comes with an EmptySummaryWarning saying why. The package calls
libVelmora.so / Velmora.dll through ctypes, on engines of its own: each
Summarizer has one, and the module's functions use one per thread, so
threads summarize in parallel (see Summarizer for the rule on hmm and user
words). `python3 -m velmora` and velmora.dask run the velmora command
shipped with the package. See docs/scale-out.md.
"""

import os
import sys
import threading
import warnings
from collections.abc import Iterable, Mapping
from typing import List, Optional, Tuple, Union, overload

from . import _gbk, _library, _report
from ._errors import (DictionaryError, EmptySummaryWarning, UserDictWarning, VelmoraError,
                      VelmoraWarning)
from ._library import GBK, UTF8
from ._report import Report, ReportSentence, ReportWord
from ._words import add_word, clear_words, del_word, load_userdict, suggest_freq
from ._jieba import cut, cut_for_search, initialize, lcut, lcut_for_search, tokenize
from . import _jieba, posseg
from . import analyse

__all__ = [
    "DictionaryError",
    "EmptySummaryWarning",
    "Report",
    "ReportSentence",
    "ReportWord",
    "Summarizer",
    "UserDictWarning",
    "VelmoraError",
    "VelmoraWarning",
    "add_word",
    "analyse",
    "clear_words",
    "cut",
    "cut_for_search",
    "del_word",
    "explain",
    "initialize",
    "keywords",
    "lcut",
    "lcut_for_search",
    "load_userdict",
    "posseg",
    "segment",
    "suggest_freq",
    "summarize",
    "tokenize",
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


def _warn(message) -> None:
    """A VelmoraWarning (or the warning `message` is) that points at the
    first caller outside the package."""
    level, frame = 2, sys._getframe(1)
    while frame is not None and frame.f_code.co_filename.startswith(_PACKAGE_DIR):
        frame = frame.f_back
        level += 1
    warnings.warn(message, VelmoraWarning, stacklevel=level)


def _mode(value: object) -> int:
    """Velmora_SetMode's mode of a mode argument."""
    if not isinstance(value, str) or value not in _library.MODES:
        raise ValueError('mode must be "exact" or "reader", not %r' % (value,))
    return _library.MODES[value]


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


def _gbk_text(text: object) -> Tuple[bytes, bool]:
    """(GBK bytes, whether the caller gave str) of a document argument."""
    data, as_str = _to_gbk(text, "text")
    if len(data) > _TEXT_LIMIT:
        raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
    return data, as_str


def _text_arg(text: object) -> Tuple[bytes, Optional[bytes]]:
    """(GBK bytes, UTF-8 bytes of a str, else None) of a document argument.
    The GBK form gives the warning, the checks and the sizes; a UTF-8
    engine reads the UTF-8 form, byte-order mark and all."""
    if not isinstance(text, str):
        return _gbk_text(text)[0], None
    data, replaced = _gbk.encode(text, "text")
    if replaced:
        _warn('%d characters of the text that GBK cannot hold were replaced by "〓"' % replaced)
    if len(data) > _TEXT_LIMIT:
        raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
    return data, text.encode("utf-8")


def _struct_items(struct: Struct) -> List[Tuple[bytes, int, Optional[bytes]]]:
    """[(GBK bytes, weight, UTF-8 bytes of a str, else None)] of a struct
    argument."""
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
        data, as_str = _to_gbk(text, "struct text")
        items.append((data, _integer("struct weight", weight, *_INT32),
                      text.encode("utf-8") if as_str else None))
    return items


def _utf8_room(data: bytes) -> int:
    """A capacity that holds the UTF-8 summary of UTF-8 `data` and its NUL:
    no character grows by more than half (two bytes become "〓", three)."""
    return len(data) + len(data) // 2 + 2


def _from_utf8(data: bytes) -> str:
    return data.decode("utf-8", "replace")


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
    mode:      "exact" (the default: the library's own rules, the bytes
               every host gets) or "reader" (sentences end at every end
               mark and line break, so that short and unpunctuated texts
               get a summary too; docs/behaviour.md).

    An empty summary comes with an EmptySummaryWarning saying why, as the
    library decided it, and which argument gives a summary.

    Threads: a Summarizer opens an engine of its own on first use (one for
    str, which it hands the library as UTF-8, one for GBK bytes) and closes
    it on close(), at the end of a `with` block or when collected. Opening
    one takes milliseconds, so reuse a Summarizer for many documents. The
    module's functions use an engine per thread, which a later thread
    takes over when the thread ends. Threads may share a Summarizer: a call
    that finds its engine busy uses its thread's engine, with the same
    results. Engines run in parallel.

    The segmenter's switches are the process's, so they never change while
    another thread cuts: a call whose hmm differs from the process's
    setting (off), and add_word(), load_userdict() and clear_words(), wait
    for the calls of other threads to finish and hold off new ones until
    they are done. Calls with hmm=None (or False) run in parallel.
    """

    def __init__(
        self,
        sentences: int = 5,
        percent: Union[int, None] = None,
        struct: Struct = (),
        capacity: int = 32768,
        hmm: Optional[bool] = None,
        mode: str = "exact",
    ) -> None:
        self.mode = mode
        self._mode = _mode(mode)
        if percent is None:
            self.size = _integer("sentences", sentences, 1, MAX_SENTENCES)
            self.as_percent = False
        else:
            self.size = _integer("percent", percent, 1, 100)
            self.as_percent = True
        self.capacity = _integer("capacity", capacity, MIN_CAPACITY, MAX_CAPACITY)
        items = _struct_items(struct)
        self.structs = [(data, weight) for data, weight, _ in items]
        # Struct texts given as GBK bytes keep str documents on the GBK
        # engine, so that their bytes reach the library as they are.
        self._utf8_structs = (None if any(u is None for _, _, u in items)
                              else [(u, weight) for _, weight, u in items])
        self.hmm = _switch("hmm", hmm)
        self._own = True
        self._closed = False
        self._fresh()

    def _fresh(self) -> None:
        self._arrays = {}
        self._engines = {}
        self._lock = threading.Lock()
        self._generation = _library.PROCESS.generation

    # Pickled and copied without its engines, which stay with the original.
    def __getstate__(self):
        state = self.__dict__.copy()
        for name in ("_arrays", "_engines", "_lock", "_generation"):
            state.pop(name, None)
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)
        self._fresh()

    def close(self) -> None:
        """Closes the Summarizer's engines (after a call in progress on one);
        later calls raise ValueError."""
        self._closed = True
        lock = self._current_lock()
        with lock:
            engines, self._engines = self._engines, {}
        for engine in engines.values():
            engine.close()

    def __enter__(self) -> "Summarizer":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _current_lock(self) -> threading.Lock:
        if self._generation != _library.PROCESS.generation:
            # A forked child: the copied lock may be held by a thread the
            # child does not have.
            with _library.PROCESS.fork_lock:
                if self._generation != _library.PROCESS.generation:
                    self._lock = threading.Lock()
                    self._generation = _library.PROCESS.generation
        return self._lock

    def _run(self, encoding: int, method, *args):
        """method(engine, *args) as the segmenter's switches allow, on an
        engine in `encoding`: this Summarizer's own when it is free, else
        the calling thread's."""
        if not self._own:
            return _library.cut(self.hmm, method, _library.thread_engine(encoding), *args)
        if self._closed:
            raise ValueError("this Summarizer is closed")
        lock = self._current_lock()
        if not lock.acquire(False):
            return _library.cut(self.hmm, method, _library.thread_engine(encoding), *args)
        try:
            if self._closed:
                raise ValueError("this Summarizer is closed")
            engine = self._engines.get(encoding)
            if engine is None:
                engine = self._engines[encoding] = _library.take_engine(encoding)
            return _library.cut(self.hmm, method, engine, *args)
        finally:
            lock.release()

    def _struct_array(self, encoding: int):
        found = self._arrays.get(encoding)
        if found is None:
            items = self._utf8_structs if encoding == UTF8 else self.structs
            found = self._arrays[encoding] = (_library.struct_array(items), len(items))
        return found

    def _ask(self, encoding: int, data: bytes,
             capacity: int) -> Tuple[Optional[bytes], int, int]:
        """(the summary bytes of `data` in `encoding`, None when a UTF-8
        summary does not fit `capacity`; why it is empty, a VELMORA_EMPTY_*
        code, 0 when it is not; the GBK bytes the whole summary needs when
        it is empty only for want of capacity)."""
        return self._run(encoding, _library.Engine.summarize_with_need, data,
                         self._struct_array(encoding), self.size, self.as_percent, capacity,
                         self._mode)

    def _report(self, encoding: int, data: bytes, capacity: int, keywords: int = 0):
        size, as_percent = (1, False) if keywords else (self.size, self.as_percent)
        return self._run(encoding, _library.Engine.report, data, self._struct_array(encoding),
                         size, as_percent, capacity, keywords, self._mode)

    def _on_utf8(self, utf8: Optional[bytes]) -> bool:
        return utf8 is not None and self._utf8_structs is not None and len(utf8) <= _TEXT_LIMIT

    @overload
    def summarize(self, text: str) -> str: ...
    @overload
    def summarize(self, text: Union[bytes, bytearray, memoryview]) -> bytes: ...

    def summarize(self, text):
        """The summary of `text`: str for str, GBK bytes for bytes.

        The empty string when the library finds nothing to pick (in the
        exact mode: no conclusion section and no sentence of 41 to 1023 GBK
        bytes ending in the document's full stop), or when the first
        sentence does not fit `capacity`; an EmptySummaryWarning says why.
        """
        data, utf8 = _text_arg(text)
        if self._on_utf8(utf8):
            # The capacity limits the GBK summary, as for bytes; the UTF-8
            # form must fit it too, else the GBK engine answers.
            summary, reason, needed = self._ask(UTF8, utf8, min(self.capacity, _utf8_room(utf8)))
            if summary is not None:
                self._check_empty(reason, needed)
                return _from_utf8(summary)
        summary, reason, needed = self._ask(GBK, data, min(self.capacity, len(data) + 1))
        self._check_empty(reason, needed)
        return summary if utf8 is None else _gbk.decode(summary)

    __call__ = summarize

    def _check_empty(self, reason: int, needed: int) -> None:
        """An EmptySummaryWarning for an empty summary: the reason the
        library decided during the request, in its words, and the argument
        that gives a summary."""
        if not reason:
            return
        name = _library.empty_reason_name(reason)
        text = _library.empty_reason_text(reason) or name.replace("_", " ")
        message = "empty summary: " + text
        hint = None
        if name == "capacity":
            message += " (capacity=%d; the whole summary needs %d bytes with its NUL); " \
                       "give a larger capacity" % (self.capacity, needed)
            hint = {"capacity": needed}
        elif name == "percent":
            message += " (percent=%d); give a larger percent, or sentences" % self.size
            hint = {"sentences": 1}
        elif name in ("few_full_stops", "no_sentence") and self._mode != _library.MODES["reader"]:
            message += '; try mode="reader"'
            hint = {"mode": "reader"}
        _warn(EmptySummaryWarning(message, name, text, hint))

    def explain(self, text: Text) -> Report:
        """The engine's report on `text`: the summary, the path taken, every
        scored sentence with its offsets, score and pick, and the top words.
        See velmora.Report."""
        data, utf8 = _text_arg(text)
        if self._on_utf8(utf8):
            found = self._report(UTF8, utf8, min(self.capacity, _utf8_room(utf8)))
            if found is not None:
                summary, values, _ = found
                # Offsets count the bytes of the text as given, its
                # byte-order mark included.
                return _report.build(summary, values, utf8, True, 0, _from_utf8, utf8=True,
                                     empty=self._empty(values))
        summary, values, _ = self._report(GBK, data, min(self.capacity, len(data) + 1))
        as_str = utf8 is not None
        shift = 1 if as_str and text.startswith("\ufeff") else 0
        return _report.build(summary, values, data, as_str, shift, _gbk.decode,
                             empty=self._empty(values))

    @staticmethod
    def _empty(values: dict) -> Tuple[str, str]:
        """(name, sentence) of the report's empty summary reason."""
        code = values["empty_reason"]
        return _library.empty_reason_name(code), _library.empty_reason_text(code) if code else ""

    def _keywords(self, data: bytes, utf8: Optional[bytes], k: int):
        # Capacity 0: keywords alone, without a summary (include/velmora.h).
        if self._on_utf8(utf8):
            return self._keyword_list(self._report(UTF8, utf8, 0, k), _from_utf8)
        found = self._report(GBK, data, 0, k)
        return self._keyword_list(found, _gbk.decode if utf8 is not None else None)

    @staticmethod
    def _keyword_list(found, decode):
        words = found[2]
        if words is None:
            raise VelmoraError(
                "keywords are unavailable: the keyword table (keywords.idf) is missing "
                "or damaged in %s" % _library.PROCESS.dictionary
            )
        return [(decode(w), weight) for w, weight in words] if decode else words

    def __repr__(self) -> str:
        size = ("percent=%d" if self.as_percent else "sentences=%d") % self.size
        return "Summarizer(%s, struct=<%d items>, capacity=%d, hmm=%r, mode=%r)" % (
            size,
            len(self.structs),
            self.capacity,
            self.hmm,
            self.mode,
        )


# The module's Summarizers without struct, by their settings: they hold no
# engine, so every thread may use them.
_PLAIN = {}


def _thread_summarizer(sentences, percent, struct, capacity, hmm, mode="exact") -> Summarizer:
    """A Summarizer on the calling thread's engines, which the module's
    functions share, instead of engines of its own."""
    # Exact types only: True must not stand for 1.
    plain = (type(struct) is tuple and not struct and type(sentences) is int
             and type(capacity) is int and (percent is None or type(percent) is int)
             and (hmm is None or type(hmm) is bool) and type(mode) is str)
    key = (sentences, percent, capacity, hmm, mode)
    if plain:
        found = _PLAIN.get(key)
        if found is not None:
            return found
    summarizer = Summarizer(sentences, percent, struct, capacity, hmm, mode)
    summarizer._own = False
    if plain:
        if len(_PLAIN) >= 64:
            _PLAIN.clear()
        _PLAIN[key] = summarizer
    return summarizer


def summarize(
    text: Text,
    sentences: int = 5,
    percent: Union[int, None] = None,
    struct: Struct = (),
    capacity: int = 32768,
    details: bool = False,
    hmm: Optional[bool] = None,
    mode: str = "exact",
):
    """The summary of `text` (str for str, GBK bytes for bytes), or with
    details=True the engine's Report on it. An empty summary comes with an
    EmptySummaryWarning. See Summarizer for the other arguments."""
    summarizer = _thread_summarizer(sentences, percent, struct, capacity, hmm, mode)
    return summarizer.explain(text) if details else summarizer.summarize(text)


def explain(
    text: Text,
    sentences: int = 5,
    percent: Union[int, None] = None,
    struct: Struct = (),
    capacity: int = 32768,
    hmm: Optional[bool] = None,
    mode: str = "exact",
) -> Report:
    """The engine's Report on `text`: summarize(text, ..., details=True)."""
    return _thread_summarizer(sentences, percent, struct, capacity, hmm, mode).explain(text)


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
    summarizer = _thread_summarizer(1, None, struct if struct is not None else (), 32768, hmm)
    data, utf8 = _text_arg(text)
    if k == 0:
        return []
    return summarizer._keywords(data, utf8, k)


@overload
def segment(text: str, hmm: Optional[bool] = None) -> List[str]: ...
@overload
def segment(text: Union[bytes, bytearray, memoryview], hmm: Optional[bool] = None) -> List[bytes]: ...


def segment(text, hmm=None):
    """The segmenter's tokens of `text`, in order, every character in one of
    them (spaces and punctuation included): str for str, bytes for GBK bytes.
    A str keeps every character, those GBK lacks (an emoji) included, as
    `velmora segment` does. hmm: True or False for the character HMM on this
    call (jieba's HMM); None leaves the process's setting, off unless
    changed. jieba's own functions are velmora.cut and velmora.lcut."""
    hmm = _switch("hmm", hmm)
    if isinstance(text, str):
        return _jieba.segment_words(text, hmm)
    return _library.segment(_gbk_text(text)[0], hmm)
