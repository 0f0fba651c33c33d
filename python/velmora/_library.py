"""The shared libraries, their engines and the segmenter's process-wide switches.

Each engine (Velmora_Open) holds the working memory of one document at a
time and is used by one thread at a time; engines on different threads run
in parallel, since ctypes lets go of the GIL during each call. The
dictionary is loaded once per process, by the first engine, and shared.

The segmenter's switches (the HMM, user words) are the process's and must
not change while any thread cuts, so SWITCHES is a readers-writer lock:
every call that cuts holds it shared, every change holds it alone. A call
that wants the HMM other than it stands holds it alone for the whole call.
Opening an engine holds it alone too (the first open loads the dictionary).
A fork waits for the calls in progress, so a child never inherits a
half-done call, and the child starts with the lock free.
"""

import ctypes
import os
import struct
import sys
import threading

from . import _errors

try:
    from . import _paths  # written by the build or the install
except ImportError:
    _paths = None

LIBRARY_VARIABLE = "VELMORA_LIBRARY_DIR"
DICTIONARY_VARIABLE = "VELMORA_DICT_DIR"
DICTIONARY_FILE = "nlpe.dict"

# include/velmora.h: encodings and result codes.
GBK = 0
UTF8 = 1
_OK = 0
_OUT_OF_MEMORY = -2
OUTPUT_TOO_SMALL = -4
_BAD_ENCODING = -5
_DICTIONARY_MISSING = -6
_DICTIONARY_UNREADABLE = -7
_DICTIONARY_DAMAGED = -8
_TOO_LONG = -10
_PATHS = {0: "none", 1: "conclusion", 2: "sentences", 3: "reader"}
# Velmora_SetMode's modes, by the names the package takes.
MODES = {"exact": 0, "reader": 1}
# The VELMORA_EMPTY_* codes by value, named as the velmora command's JSON
# names them.
EMPTY_REASONS = ("none", "no_sentence", "capacity", "percent", "zero_size", "too_long",
                 "out_of_memory", "keywords_only", "refused", "few_full_stops", "no_text")


# The report extension's structures, as include/velmora.h declares them.
class _SentenceStruct(ctypes.Structure):
    _fields_ = [("start", ctypes.c_int32), ("end", ctypes.c_int32), ("score", ctypes.c_double),
                ("picked", ctypes.c_int32), ("copied", ctypes.c_int32)]


class _WordStruct(ctypes.Structure):
    _fields_ = [("word", ctypes.c_char_p), ("length", ctypes.c_int32), ("count", ctypes.c_int32),
                ("spread", ctypes.c_double)]


class _KeywordStruct(ctypes.Structure):
    _fields_ = [("word", ctypes.c_char_p), ("length", ctypes.c_int32),
                ("reserved", ctypes.c_int32), ("weight", ctypes.c_double)]


class _ReportStruct(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int32), ("path", ctypes.c_int32),
                ("summaryLength", ctypes.c_int32), ("textLength", ctypes.c_int32),
                ("extractStart", ctypes.c_int32), ("extractEnd", ctypes.c_int32),
                ("sentenceCount", ctypes.c_int32), ("countWordCount", ctypes.c_int32),
                ("sentences", ctypes.POINTER(_SentenceStruct)),
                ("countWords", ctypes.POINTER(_WordStruct)),
                ("spreadWordCount", ctypes.c_int32), ("keywordCount", ctypes.c_int32),
                ("spreadWords", ctypes.POINTER(_WordStruct)),
                ("keywords", ctypes.POINTER(_KeywordStruct)),
                ("keywordState", ctypes.c_int32),
                ("emptyReason", ctypes.c_int32), ("neededBytes", ctypes.c_int32),
                ("keywordTags", ctypes.c_void_p)]


def empty_reason_name(code):
    """The name of a VELMORA_EMPTY_* code ("few_full_stops")."""
    return EMPTY_REASONS[code] if 0 <= code < len(EMPTY_REASONS) else "unknown"


def empty_reason_text(code):
    """The library's sentence for a VELMORA_EMPTY_* code ("" when it has
    none for it: an older library). Called after a request, so the library
    is loaded."""
    velmora = PROCESS.libraries[0] if PROCESS.libraries else None
    text_of = getattr(velmora, "Velmora_EmptyReasonText", None)
    text = text_of(code) if text_of is not None else None
    return (text or b"").decode("utf-8", "replace")


class StructText(ctypes.Structure):
    _fields_ = [("text", ctypes.c_char_p), ("length", ctypes.c_int32),
                ("weight", ctypes.c_int32)]


# VelmoraReport.keywordState
_KEYWORDS_MADE = 1
# Velmora_Keywords's methods; a keyword's tag takes this many bytes.
KEYWORDS_TFIDF = 0
KEYWORDS_TEXTRANK = 1
_TAG_SIZE = 8


def struct_array(items):
    """The VelmoraStructText array of [(bytes, weight)] (it keeps the bytes
    alive), or None when there are none."""
    if not items:
        return None
    return (StructText * len(items))(*[(text, len(text), weight) for text, weight in items])


def _words(pointer, count):
    return [(ctypes.string_at(w.word, w.length), w.count, w.spread)
            for w in (pointer[i] for i in range(count))]


def _read_report(r):
    """The report as plain values: {"path", "extract", "sentences":
    [(start, end, score, picked, copied)], "count_words", "spread_words":
    [(bytes, count, spread)]}, byte offsets."""
    conclusion = r.path == 1
    # A library older than these declarations fills fewer fields: `size`
    # says how many.
    spread = r.size >= _ReportStruct.spreadWords.offset + ctypes.sizeof(ctypes.c_void_p)
    reason = _ReportStruct.emptyReason
    empty = r.emptyReason if r.size >= reason.offset + reason.size else 0
    return {
        "empty_reason": empty,
        "path": _PATHS.get(r.path, "none"),
        "extract": (r.extractStart, r.extractEnd) if conclusion else None,
        "sentences": [(s.start, s.end, s.score, bool(s.picked), bool(s.copied))
                      for s in (r.sentences[i] for i in range(r.sentenceCount))],
        "count_words": _words(r.countWords, r.countWordCount),
        "spread_words": _words(r.spreadWords, r.spreadWordCount) if spread else [],
    }


_LINE_REPORT = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                                ctypes.c_char_p)
# NLPE_LastError's codes (nlpe/nlpe.h).
NLPE_ERRORS = {1: "not found", 2: "unreadable", 3: "damaged", 4: "no memory", 5: "too large",
               6: "bad argument", 7: "bad word", 8: "no dictionary"}


def _words_api(nlpe):
    """`nlpe` with the segmenter's extension calls declared; VelmoraError
    when the library has only the two classic ones."""
    if not hasattr(nlpe, "NLPE_AddWord"):
        raise _errors.VelmoraError("this segmenter library has no user words or HMM switch "
                                   "(NLPE_AddWord is not exported)")
    if nlpe.NLPE_AddWord.restype is not ctypes.c_int32:
        i32 = ctypes.c_int32
        for name, args, result in (
            ("NLPE_SetHmm", [i32], i32),
            ("NLPE_LoadUserDict", [ctypes.c_char_p], i32),
            ("NLPE_AddWord", [ctypes.c_char_p, i32, ctypes.c_int64], i32),
            ("NLPE_ClearWords", [], None),
            ("NLPE_SetLineReport", [ctypes.c_void_p, ctypes.c_void_p], None),
            ("NLPE_LastError", [], i32),
        ):
            getattr(nlpe, name).argtypes = args
            getattr(nlpe, name).restype = result
    return nlpe


# NLPE_Cut's modes (nlpe/nlpe.h): HS_Word_Sect's cut, jieba's cut_for_search
# and jieba's cut_all.
CUT_DEFAULT = 0
CUT_SEARCH = 1
CUT_ALL = 2
# One NLPE_Token as the library writes it: start, end, a NUL-padded tag.
_TOKEN = struct.Struct("=ii8s")


def cut_api(nlpe):
    """`nlpe` with the calls of cut modes, tags and frequencies declared;
    VelmoraError when the library is older than them."""
    nlpe = _words_api(nlpe)
    if not hasattr(nlpe, "NLPE_Cut"):
        raise _errors.VelmoraError("this segmenter library has no cut modes or tags "
                                   "(NLPE_Cut is not exported)")
    if nlpe.NLPE_Cut.restype is not ctypes.c_int32:
        i32, i64 = ctypes.c_int32, ctypes.c_int64
        for name, args, result in (
            ("NLPE_AddWordTagged", [ctypes.c_char_p, i32, i64, ctypes.c_char_p], i32),
            ("NLPE_WordFrequency", [ctypes.c_char_p, i32], i64),
            ("NLPE_TotalFrequency", [], i64),
            ("NLPE_LoadUserDictData", [ctypes.c_char_p, i64, ctypes.c_char_p], i32),
            ("NLPE_Cut", [ctypes.c_char_p, i32, i32, i32, ctypes.c_void_p, i32], i32),
        ):
            getattr(nlpe, name).argtypes = args
            getattr(nlpe, name).restype = result
    return nlpe


def cut_tokens(text, mode, tags, hmm):
    """(start, end, tag) of each token of GBK `text` as NLPE_Cut gives
    them in `mode`, byte offsets, in the library's order, as an iterator;
    each tag is its 8 bytes as the library wrote them (NUL-terminated, all
    NULs unless asked for). `hmm` as cut() takes it."""
    if not text:
        return iter(())
    thread_engine(UTF8)  # the dictionary loaded, or DictionaryError
    nlpe = cut_api(_libraries()[1])
    # Room for a token every two bytes: one more call for the rare text
    # that has more (letters and blanks, or the overlapping modes).
    capacity = len(text) // 2 + 64

    def call(tokens, capacity):
        n = nlpe.NLPE_Cut(text, len(text), mode, 1 if tags else 0, tokens, capacity)
        return n, nlpe.NLPE_LastError() if n < 0 else 0

    while True:
        tokens = ctypes.create_string_buffer(capacity * _TOKEN.size)
        n, error = cut(hmm, call, tokens, capacity)
        if n < 0:
            raise _errors.VelmoraError("the segmenter refused the text (NLPE_Cut gave %d: %s)"
                                       % (n, NLPE_ERRORS.get(error, "error %d" % error)))
        if n <= capacity:
            break
        capacity = n  # more tokens than room: again, with room for all
    return _TOKEN.iter_unpack(tokens.raw[:n * _TOKEN.size])


def frequencies(words):
    """(NLPE_WordFrequency of each of `words`, UTF-8 bytes, as the cut uses
    them, 0 for a word it lacks; NLPE_TotalFrequency())."""
    thread_engine(UTF8)
    nlpe = cut_api(_libraries()[1])

    def read():
        return ([nlpe.NLPE_WordFrequency(w, 1) for w in words], nlpe.NLPE_TotalFrequency())

    return cut(None, read)


def _has_report(velmora):
    """Whether the library exports the report extension (declared on first
    use: older libraries have only the five functions)."""
    if not hasattr(velmora, "Velmora_EndReport"):
        return False
    if velmora.Velmora_EndReport.restype is not ctypes.c_int32:
        velmora.Velmora_EndReport.argtypes = [
            ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_ubyte,
            ctypes.POINTER(ctypes.POINTER(_ReportStruct))]
        velmora.Velmora_EndReport.restype = ctypes.c_int32
        velmora.Velmora_FreeReport.argtypes = [ctypes.POINTER(_ReportStruct)]
        velmora.Velmora_FreeReport.restype = None
        if hasattr(velmora, "Velmora_SetReportKeywords"):
            velmora.Velmora_SetReportKeywords.argtypes = [ctypes.c_int32]
            velmora.Velmora_SetReportKeywords.restype = ctypes.c_int32
    return True


if sys.platform == "win32":
    _NAMES = ("NLPE.dll", "Velmora.dll")
elif sys.platform == "darwin":
    _NAMES = ("libNLPE.dylib", "libVelmora.dylib")
else:
    _NAMES = ("libNLPE.so", "libVelmora.so")
# A wheel holds only the versioned files the command links to.
_VERSIONED = ".1" if _NAMES[1].endswith(".so") else None

_HERE = os.path.dirname(os.path.abspath(__file__))


def _configured(name):
    dirs = getattr(_paths, name, ()) if _paths is not None else ()
    return [os.path.normpath(os.path.join(_HERE, d)) for d in dirs]


def library_candidates():
    """Folders searched for the libraries, in order."""
    dirs = []
    if os.environ.get(LIBRARY_VARIABLE):
        dirs.append(os.environ[LIBRARY_VARIABLE])
    dirs += _configured("LIBRARY_DIRS")
    dirs.append(_HERE)
    return dirs


def _library_file(folder, name):
    """The path of library `name` in `folder`, or None."""
    for candidate in (name, name + _VERSIONED) if _VERSIONED else (name,):
        path = os.path.join(folder, candidate)
        if os.path.isfile(path):
            return path
    return None


def find_library_dir():
    tried = library_candidates()
    for d in tried:
        if _library_file(d, _NAMES[1]):
            return d
    raise _errors.VelmoraError(
        "cannot find %s: looked in %s; set %s to the folder that holds it"
        % (_NAMES[1], ", ".join(tried), LIBRARY_VARIABLE)
    )


def dictionary_dir(library_dir):
    """The folder the library will read, setting the variable when it is
    unset and a dictionary sits in the install or build layout."""
    given = os.environ.get(DICTIONARY_VARIABLE)
    if given:
        return given
    for d in _configured("DICTIONARY_DIRS") + [
        os.path.join(library_dir, "system"),
        os.path.join(library_dir, os.pardir, "share", "velmora", "system"),
    ]:
        if os.path.isdir(d):
            d = os.path.normpath(d)
            os.environ[DICTIONARY_VARIABLE] = d
            return d
    # The library's own fallback: "system" beside the host executable.
    return os.path.join(os.path.dirname(os.path.realpath(sys.executable)), "system")


def _path_too_long(folder):
    path = os.path.join(folder, DICTIONARY_FILE)
    if sys.platform == "win32":
        return len(path.encode("utf-16-le")) // 2 + 1 > 260
    return len(os.fsencode(path)) + 1 > 4096


def _open_error(code, folder, sentence):
    """The exception for a failed Velmora_Open: DictionaryError with the
    library's sentence when the dictionary did not load."""
    if code == _OUT_OF_MEMORY:
        return MemoryError(sentence or "no memory for a new engine")
    if code == _DICTIONARY_MISSING:
        # One code for three of the causes the package has always named.
        if _path_too_long(folder):
            cause = "path too long"
        elif not os.path.isdir(folder):
            cause = "folder missing"
        else:
            cause = "file missing"
    elif code == _DICTIONARY_UNREADABLE:
        cause = "file unreadable"
    elif code == _DICTIONARY_DAMAGED:
        cause = "file damaged"
    else:
        return _errors.VelmoraError("the library opened no engine: %s (it gave %d)"
                                    % (sentence, code))
    return _errors.DictionaryError(cause, folder, sentence)


def _load(library_dir):
    if sys.platform == "win32" and hasattr(os, "add_dll_directory"):
        os.add_dll_directory(library_dir)
    # NLPE first: Velmora's dependency is then satisfied by the loaded copy.
    nlpe = ctypes.CDLL(_library_file(library_dir, _NAMES[0]))
    velmora = ctypes.CDLL(_library_file(library_dir, _NAMES[1]))
    if not hasattr(velmora, "Velmora_Open"):
        raise _errors.VelmoraError("the library in %s has no engine handles (Velmora_Open is "
                                   "not exported): it is older than this package" % library_dir)
    i32 = ctypes.c_int32
    engine = ctypes.c_void_p
    velmora.Velmora_Open.argtypes = [ctypes.c_char_p, i32, ctypes.POINTER(engine)]
    velmora.Velmora_Open.restype = i32
    velmora.Velmora_Close.argtypes = [engine]
    velmora.Velmora_Close.restype = None
    velmora.Velmora_ErrorMessage.argtypes = [engine]
    velmora.Velmora_ErrorMessage.restype = ctypes.c_char_p
    velmora.Velmora_Summarize.argtypes = [
        engine, ctypes.c_char_p, i32, ctypes.POINTER(StructText), i32, i32, ctypes.c_ubyte,
        ctypes.c_char_p, i32]
    velmora.Velmora_Summarize.restype = i32
    velmora.Velmora_SummarizeReport.argtypes = [
        engine, ctypes.c_char_p, i32, ctypes.POINTER(StructText), i32, i32, ctypes.c_ubyte, i32,
        ctypes.c_char_p, i32, ctypes.POINTER(ctypes.POINTER(_ReportStruct))]
    velmora.Velmora_SummarizeReport.restype = i32
    # Older libraries do not say why a summary is empty.
    if hasattr(velmora, "Velmora_EmptyReason"):
        velmora.Velmora_EmptyReason.argtypes = [engine, ctypes.POINTER(i32)]
        velmora.Velmora_EmptyReason.restype = i32
    if hasattr(velmora, "Velmora_EmptyReasonText"):
        velmora.Velmora_EmptyReasonText.argtypes = [i32]
        velmora.Velmora_EmptyReasonText.restype = ctypes.c_char_p
    # Older libraries have no TextRank or POS filter.
    if hasattr(velmora, "Velmora_Keywords"):
        velmora.Velmora_Keywords.argtypes = [
            engine, ctypes.c_char_p, i32, ctypes.POINTER(StructText), i32, i32, i32,
            ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(_ReportStruct))]
        velmora.Velmora_Keywords.restype = i32
    # Older libraries have the exact mode alone.
    if hasattr(velmora, "Velmora_SetMode"):
        velmora.Velmora_SetMode.argtypes = [engine, i32]
        velmora.Velmora_SetMode.restype = i32
    _has_report(velmora)
    nlpe.HS_Word_Sect.argtypes = [
        ctypes.c_char_p,
        ctypes.POINTER(i32),
        i32,
        i32,
        i32,
        ctypes.POINTER(ctypes.c_uint16),
        i32,
        i32,
    ]
    nlpe.HS_Word_Sect.restype = i32
    return velmora, nlpe


class SwitchLock:
    """Many holders that cut, or one that changes the segmenter's switches.

    A waiting changer keeps new cutters out, so it is not starved. The one
    holding it alone may take it again, either way; a cutter must not take
    it again (a changer waiting between would block both).
    """

    def __init__(self):
        # The plain lock where no one waits: every call takes it twice.
        self._mutex = threading.Lock()
        self._cond = threading.Condition(self._mutex)
        self._readers = 0
        self._writer = None
        self._depth = 0
        self._waiting = 0

    def acquire_shared(self):
        with self._mutex:
            if self._writer is None and not self._waiting:
                self._readers += 1
                return
            if self._writer == threading.get_ident():
                self._depth += 1
                return
            while self._writer is not None or self._waiting:
                self._cond.wait()
            self._readers += 1

    def release_shared(self):
        with self._mutex:
            if self._writer is not None and self._writer == threading.get_ident():
                self._depth -= 1
                return
            self._readers -= 1
            if not self._readers and self._waiting:
                self._cond.notify_all()

    def acquire_exclusive(self):
        me = threading.get_ident()
        with self._cond:
            if self._writer == me:
                self._depth += 1
                return
            self._waiting += 1
            try:
                while self._writer is not None or self._readers:
                    self._cond.wait()
            except BaseException:
                # Cutters held off by this wait may go on.
                self._waiting -= 1
                self._cond.notify_all()
                raise
            self._waiting -= 1
            self._writer = me
            self._depth = 1

    def release_exclusive(self):
        with self._cond:
            self._depth -= 1
            if not self._depth:
                self._writer = None
                self._cond.notify_all()


class _Process:
    """What a process loads once, and what a fork must renew."""

    def __init__(self):
        self.libraries = None
        self.library_dir = None
        # The folder of the first engine that opened, and the variable's
        # value then: the library keeps that dictionary for the process.
        self.dictionary = None
        self.variable = None
        self.hmm = False  # the segmenter's setting between calls (off at start)
        # Bumped in a forked child: objects that hold locks renew them.
        self.generation = 0
        self.fork_lock = threading.Lock()
        # Engines of threads that ended, for the next threads: opening one
        # and its first document cost milliseconds.
        self.idle = {GBK: [], UTF8: []}
        self.idle_lock = threading.Lock()


SWITCHES = SwitchLock()
PROCESS = _Process()


def _libraries():
    """(velmora, nlpe), loaded once. Called holding SWITCHES alone."""
    if PROCESS.libraries is None:
        library_dir = find_library_dir()
        try:
            PROCESS.libraries = _load(library_dir)
        except OSError as e:
            raise _errors.VelmoraError(
                "cannot load the libraries in %s: %s" % (library_dir, e)
            ) from None
        PROCESS.library_dir = library_dir
    return PROCESS.libraries


def _folder_argument(folder):
    """The folder as Velmora_Open takes it: bytes in the system's narrow
    form, or None (the library's own search) when it has none."""
    try:
        return folder.encode("mbcs") if sys.platform == "win32" else os.fsencode(folder)
    except UnicodeError:
        return None


class Engine:
    """One engine of the library in one encoding, with the output buffer it
    reuses. Used by one thread at a time; closed when collected."""

    __slots__ = ("pointer", "encoding", "mode", "_velmora", "_output", "__weakref__")

    def __init__(self, velmora, pointer, encoding):
        self._velmora = velmora
        self.pointer = pointer
        self.encoding = encoding
        self.mode = MODES["exact"]  # every engine opens in the exact mode
        self._output = None

    def close(self):
        pointer, self.pointer = self.pointer, None
        if pointer:
            self._velmora.Velmora_Close(pointer)

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit the library may be gone
            pass

    def _buffer(self, capacity):
        output = self._output
        if output is None or len(output) < capacity:
            output = self._output = ctypes.create_string_buffer(max(capacity, 4096))
        return output

    def _message(self):
        return (self._velmora.Velmora_ErrorMessage(self.pointer) or b"").decode("utf-8", "replace")

    def _refused(self, code):
        """The exception for a negative result other than OUTPUT_TOO_SMALL."""
        sentence = self._message()
        if code == _OUT_OF_MEMORY:
            return MemoryError("the library could not get the request's memory: %s" % sentence)
        if code in (_BAD_ENCODING, _TOO_LONG):
            return ValueError(sentence)
        return _errors.VelmoraError("the library refused the document: %s (it gave %d)"
                                    % (sentence, code))

    def set_mode(self, mode):
        """Velmora_SetMode(mode) unless the engine is in it already: later
        requests of every caller of this engine run in `mode`."""
        if mode == self.mode:
            return
        set_mode = getattr(self._velmora, "Velmora_SetMode", None)
        if set_mode is None:
            raise _errors.VelmoraError("this library has no reader mode (Velmora_SetMode is not "
                                       "exported): it is older than this package")
        code = set_mode(self.pointer, mode)
        if code != _OK:
            raise _errors.VelmoraError("the library refused mode %d (it gave %d)" % (mode, code))
        self.mode = mode

    def summarize(self, text, structs, size, as_percent, capacity, mode=0):
        """The summary bytes of `text` (in the engine's encoding), or None
        when they do not fit `capacity` in this encoding. `structs`: the
        array of struct_array and its length."""
        return self.summarize_with_need(text, structs, size, as_percent, capacity, mode)[0]

    def summarize_with_need(self, text, structs, size, as_percent, capacity, mode=0):
        """(summarize's result; why it is empty, a VELMORA_EMPTY_* code, 0
        when it is not; the GBK bytes the whole summary needs with its NUL
        when it came out empty only because its first sentence does not fit
        `capacity`, else 0)."""
        self.set_mode(mode)
        output = self._buffer(capacity)
        array, count = structs
        n = self._velmora.Velmora_Summarize(self.pointer, text, len(text), array, count, size,
                                            1 if as_percent else 0, output, capacity)
        if n > 0:
            return ctypes.string_at(output, n), 0, 0
        if n == 0:
            return (b"",) + self._empty_reason()
        if n == OUTPUT_TOO_SMALL:
            return None, 0, 0
        raise self._refused(n)

    def _empty_reason(self):
        """(Velmora_EmptyReason's code for the last request, the bytes it
        says the whole summary needs); (0, 0) from a library that does not
        say."""
        empty_reason = getattr(self._velmora, "Velmora_EmptyReason", None)
        if empty_reason is None:
            return 0, 0
        needed = ctypes.c_int32()
        return empty_reason(self.pointer, ctypes.byref(needed)), needed.value

    def report(self, text, structs, size, as_percent, capacity, keywords=0, mode=0):
        """(summary bytes, report values, keywords [(bytes, weight)] or None
        when the table is unavailable), or None when the summary does not
        fit `capacity` in this encoding. `capacity` 0: keywords alone, no
        summary (b"")."""
        self.set_mode(mode)
        output = self._buffer(capacity) if capacity > 0 else None
        array, count = structs
        handle = ctypes.POINTER(_ReportStruct)()
        n = self._velmora.Velmora_SummarizeReport(self.pointer, text, len(text), array, count,
                                                  size, 1 if as_percent else 0, keywords, output,
                                                  capacity, ctypes.byref(handle))
        try:
            if n == OUTPUT_TOO_SMALL:
                return None
            if n < 0:
                raise self._refused(n)
            if not handle:
                raise _errors.VelmoraError("the library gave no report (it gave %d)" % n)
            r = handle.contents
            found = None
            state = _ReportStruct.keywordState
            if keywords and r.size >= state.offset + state.size \
                    and r.keywordState == _KEYWORDS_MADE:
                found = [(ctypes.string_at(w.word, w.length), w.weight)
                         for w in (r.keywords[i] for i in range(r.keywordCount))]
            summary = ctypes.string_at(output, n) if output is not None else b""
            return summary, _read_report(r), found
        finally:
            if handle:
                self._velmora.Velmora_FreeReport(handle)


def _keyword_tags(r, count):
    """The keywords' tags (str, "" for none) of a report, or None from a
    library whose report has none."""
    field = _ReportStruct.keywordTags
    if r.size < field.offset + field.size or not r.keywordTags:
        return None
    data = ctypes.string_at(r.keywordTags, count * _TAG_SIZE)
    return [data[i * _TAG_SIZE:(i + 1) * _TAG_SIZE].split(b"\0", 1)[0].decode("ascii", "replace")
            for i in range(count)]


def keywords_with(engine, text, structs, method, count, allow_tags):
    """Velmora_Keywords on `engine`: [(word bytes, weight, tag)] best
    first (tag "" when the cut had none), or None when the keyword table is
    unavailable. `allow_tags`: bytes, b"" for every tag."""
    velmora = engine._velmora
    call = getattr(velmora, "Velmora_Keywords", None)
    if call is None:
        raise _errors.VelmoraError("this library has no TextRank or POS filter "
                                   "(Velmora_Keywords is not exported): it is older than this "
                                   "package")
    array, struct_count = structs
    handle = ctypes.POINTER(_ReportStruct)()
    n = call(engine.pointer, text, len(text), array, struct_count, method, count, allow_tags,
             ctypes.byref(handle))
    try:
        if n < 0:
            raise engine._refused(n)
        if not handle:
            raise _errors.VelmoraError("the library gave no report (it gave %d)" % n)
        r = handle.contents
        if r.keywordState != _KEYWORDS_MADE:
            return None
        words = [(ctypes.string_at(w.word, w.length), w.weight)
                 for w in (r.keywords[i] for i in range(r.keywordCount))]
        tags = _keyword_tags(r, len(words)) or [""] * len(words)
        return [(word, weight, tag) for (word, weight), tag in zip(words, tags)]
    finally:
        if handle:
            velmora.Velmora_FreeReport(handle)


def open_engine(encoding):
    """A new Engine; DictionaryError when the dictionary does not load."""
    SWITCHES.acquire_exclusive()
    try:
        velmora = _libraries()[0]
        # Read again until one opens: the variable may have changed since.
        folder = dictionary_dir(PROCESS.library_dir)
        argument = None
        if PROCESS.dictionary is not None and os.environ.get(DICTIONARY_VARIABLE) != \
                PROCESS.variable:
            # The process keeps the dictionary its first engine loaded.
            folder = PROCESS.dictionary
            argument = _folder_argument(folder)
        pointer = ctypes.c_void_p()
        code = velmora.Velmora_Open(argument, encoding, ctypes.byref(pointer))
        if code != _OK or not pointer:
            sentence = (velmora.Velmora_ErrorMessage(None) or b"").decode("utf-8", "replace")
            raise _open_error(code, folder, sentence)
        if PROCESS.dictionary is None:
            PROCESS.dictionary = folder
            PROCESS.variable = os.environ.get(DICTIONARY_VARIABLE)
        return Engine(velmora, pointer.value, encoding)
    finally:
        SWITCHES.release_exclusive()


# Idle engines kept per encoding; more are closed.
IDLE_LIMIT = 8


def take_engine(encoding):
    """An idle engine in `encoding`, else a new one."""
    with PROCESS.idle_lock:
        idle = PROCESS.idle[encoding]
        if idle:
            return idle.pop()
    return open_engine(encoding)


def give_back(engine):
    """Keeps `engine` for take_engine, or closes it when enough wait."""
    if not engine.pointer:
        return
    with PROCESS.idle_lock:
        idle = PROCESS.idle[engine.encoding]
        if len(idle) < IDLE_LIMIT:
            idle.append(engine)
            return
    engine.close()


class _ThreadEngines(dict):
    """A thread's engines by encoding, given back when the thread ends."""

    def __del__(self):
        try:
            for engine in self.values():
                give_back(engine)
        except Exception:  # at interpreter exit the module may be gone
            pass


_local = threading.local()


def thread_engine(encoding):
    """The calling thread's own engine in `encoding`, taken on first use
    and given back when the thread ends."""
    engines = getattr(_local, "engines", None)
    if engines is None:
        engines = _local.engines = _ThreadEngines()
    engine = engines.get(encoding)
    if engine is None:
        engine = engines[encoding] = take_engine(encoding)
    return engine


def cut(hmm, call, *args):
    """call(*args)'s result with the segmenter's HMM as `hmm` asks (None: as
    it stands), holding SWITCHES shared when nothing must change, else
    alone."""
    lock = SWITCHES
    lock.acquire_shared()
    try:
        # Read holding the lock: the setting changes only under it, alone.
        if hmm is None or hmm == PROCESS.hmm:
            return call(*args)
    finally:
        lock.release_shared()
    lock.acquire_exclusive()
    try:
        nlpe = _words_api(_libraries()[1])
        before = nlpe.NLPE_SetHmm(1 if hmm else 0)
        PROCESS.hmm = hmm
        try:
            return call(*args)
        finally:
            nlpe.NLPE_SetHmm(before)
            PROCESS.hmm = bool(before)
    finally:
        lock.release_exclusive()


def words_call(call):
    """(call(nlpe)'s result, NLPE_LastError(), [(file, line, reason)] of
    the lines the segmenter skipped meanwhile), holding SWITCHES alone."""
    thread_engine(UTF8)  # the dictionary loaded, or DictionaryError
    skipped = []

    def report(_context, file, line, reason):
        skipped.append((os.fsdecode(file or b""), line, (reason or b"").decode("utf-8", "replace")))

    callback = _LINE_REPORT(report)
    SWITCHES.acquire_exclusive()
    try:
        nlpe = _words_api(_libraries()[1])
        nlpe.NLPE_SetLineReport(ctypes.cast(callback, ctypes.c_void_p), None)
        try:
            result = call(nlpe)
            error = nlpe.NLPE_LastError()
        finally:
            nlpe.NLPE_SetLineReport(None, None)
    finally:
        SWITCHES.release_exclusive()
    return result, error, skipped


def segment(text, hmm=None):
    """The segmenter's tokens of GBK `text`, as byte strings."""
    if not text:
        return []
    thread_engine(UTF8)  # the dictionary loaded, or DictionaryError
    nlpe = _libraries()[1]
    count = len(text) + 1
    ends = (ctypes.c_int32 * count)()
    tags = (ctypes.c_uint16 * count)()
    if cut(hmm, nlpe.HS_Word_Sect, text, ends, count, -1, 1, tags, 2048, 0) == 0:
        raise _errors.VelmoraError("the segmenter refused the text (HS_Word_Sect gave 0)")
    words = []
    start = 0
    for end in ends:
        if end <= start or end > len(text):
            break
        words.append(text[start:end])
        start = end
    return words


def _before_fork():
    SWITCHES.acquire_exclusive()


def _after_fork_in_parent():
    SWITCHES.release_exclusive()


def _after_fork_in_child():
    # The only thread left held SWITCHES alone: every call had finished.
    SWITCHES.__init__()
    PROCESS.fork_lock = threading.Lock()
    PROCESS.idle_lock = threading.Lock()
    PROCESS.generation += 1


if hasattr(os, "register_at_fork"):
    os.register_at_fork(before=_before_fork, after_in_parent=_after_fork_in_parent,
                        after_in_child=_after_fork_in_child)
