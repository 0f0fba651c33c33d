"""The one engine of a process: finding and loading the shared libraries.

The library keeps one global engine and takes no locks, so every call goes
through Engine, which holds one lock. Nothing is loaded at import: the
libraries load and the engine starts on first use, in each process; a forked
child starts its own engine (the lock is held across fork, so the copy it
inherits is never half-way through a call).
"""

import contextlib
import ctypes
import os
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

_OUT_OF_MEMORY = -2
_PATHS = {0: "none", 1: "conclusion", 2: "sentences"}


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
                ("keywordState", ctypes.c_int32)]

# VelmoraReport.keywordState
_KEYWORDS_MADE = 1


def _words(pointer, count):
    return [(ctypes.string_at(w.word, w.length), w.count, w.spread)
            for w in (pointer[i] for i in range(count))]


def _read_report(r):
    """The report as plain values: {"path", "extract", "sentences":
    [(start, end, score, picked, copied)], "count_words", "spread_words":
    [(GBK bytes, count, spread)]}, byte offsets."""
    conclusion = r.path == 1
    # A library older than these declarations fills fewer fields: `size`
    # says how many.
    spread = r.size >= _ReportStruct.spreadWords.offset + ctypes.sizeof(ctypes.c_void_p)
    return {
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
               6: "bad argument", 7: "bad word"}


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


def _path_length(path):
    if sys.platform == "win32":
        return len(path.encode("utf-16-le")) // 2
    return len(os.fsencode(path))


def diagnose(folder):
    """DictionaryError naming why `folder` did not load, by the library's
    own rules, checked in order: the path limit (MAX_PATH on Windows,
    PATH_MAX elsewhere), the folder, nlpe.dict's presence, its readability;
    a file that passes them all is damaged."""
    path = os.path.join(folder, DICTIONARY_FILE)
    limit = 260 if sys.platform == "win32" else 4096
    if _path_length(path) + 1 > limit:
        cause = "path too long"
    elif not os.path.isdir(folder):
        cause = "folder missing"
    elif not os.path.lexists(path):
        cause = "file missing"
    elif not os.path.isfile(path) or not os.access(path, os.R_OK):
        cause = "file unreadable"
    else:
        cause = "file damaged"
    return _errors.DictionaryError(cause, folder)


def _load(library_dir):
    if sys.platform == "win32" and hasattr(os, "add_dll_directory"):
        os.add_dll_directory(library_dir)
    # NLPE first: Velmora's dependency is then satisfied by the loaded copy.
    nlpe = ctypes.CDLL(_library_file(library_dir, _NAMES[0]))
    velmora = ctypes.CDLL(_library_file(library_dir, _NAMES[1]))
    i32 = ctypes.c_int32
    for name in ("Velmora_Initialize", "Velmora_ShutDown", "Velmora_Begin"):
        getattr(velmora, name).argtypes = []
        getattr(velmora, name).restype = i32
    velmora.Velmora_AddStruData.argtypes = [ctypes.c_char_p, i32]
    velmora.Velmora_AddStruData.restype = i32
    velmora.Velmora_End.argtypes = [ctypes.c_char_p, ctypes.c_char_p, i32, i32, ctypes.c_ubyte]
    velmora.Velmora_End.restype = i32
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


class Engine:
    """Holds the libraries and serializes every call into them."""

    def __init__(self):
        self.lock = threading.RLock()
        self._libraries = None
        self._library_dir = None
        self._started_pid = None
        self.dictionary = None

    def _after_fork_in_child(self):
        self.lock = threading.RLock()
        self._started_pid = None

    def _start(self):
        """Loads the libraries once and starts the engine once per process.
        Called with the lock held."""
        if self._started_pid == os.getpid():
            return self._libraries
        if self._libraries is None:
            library_dir = find_library_dir()
            try:
                self._libraries = _load(library_dir)
            except OSError as e:
                raise _errors.VelmoraError(
                    "cannot load the libraries in %s: %s" % (library_dir, e)
                ) from None
            self._library_dir = library_dir
        # Read again at every start: the variable may have changed since.
        self.dictionary = dictionary_dir(self._library_dir)
        velmora = self._libraries[0]
        if velmora.Velmora_Initialize() != 0:
            raise diagnose(self.dictionary)
        self._started_pid = os.getpid()
        return self._libraries

    def summarize(self, text, structs, size, as_percent, capacity, hmm=None):
        """The summary bytes of GBK `text` (`hmm`: see _hmm)."""
        buffer = ctypes.create_string_buffer(text)
        # A summary is part of the text, so len(text) + 1 bytes hold any.
        capacity = min(capacity, len(text) + 1)
        output = ctypes.create_string_buffer(capacity)
        with self.lock, self._hmm(hmm):
            velmora = self._start()[0]
            if velmora.Velmora_Begin() != 0:
                raise _errors.VelmoraError("the library has no engine")
            for item, weight in structs:
                velmora.Velmora_AddStruData(item, weight)
            n = velmora.Velmora_End(buffer, output, capacity, size, 1 if as_percent else 0)
            if n < 0:
                raise _errors.VelmoraError("the library refused the document (it gave -1)")
            return ctypes.string_at(output, n)

    @contextlib.contextmanager
    def _report_call(self, text, structs, size, as_percent, capacity, hmm, keywords=None):
        """With the lock held: (summary bytes, VelmoraReport) of one report
        request on GBK `text`, the report freed on leaving. `keywords`: the
        count of keywords to ask for, None for a plain report."""
        buffer = ctypes.create_string_buffer(text)
        # A summary is part of the text, so len(text) + 1 bytes hold any.
        capacity = min(capacity, len(text) + 1)
        output = ctypes.create_string_buffer(capacity)
        handle = ctypes.POINTER(_ReportStruct)()
        with self.lock, self._hmm(hmm):
            velmora = self._start()[0]
            if keywords is None:
                if not _has_report(velmora):
                    raise _errors.VelmoraError(
                        "this library has no report (Velmora_EndReport is not exported)"
                    )
            else:
                if not _has_report(velmora) or not hasattr(velmora, "Velmora_SetReportKeywords"):
                    raise _errors.VelmoraError(
                        "this library has no keywords (Velmora_SetReportKeywords is not exported)"
                    )
                # Set before the structured data, which keywords then keep;
                # the library's other callers get plain reports again
                # afterwards.
                velmora.Velmora_SetReportKeywords(keywords)
            try:
                if velmora.Velmora_Begin() != 0:
                    raise _errors.VelmoraError("the library has no engine")
                for item, weight in structs:
                    velmora.Velmora_AddStruData(item, weight)
                n = velmora.Velmora_EndReport(buffer, output, capacity, size,
                                              1 if as_percent else 0, ctypes.byref(handle))
            finally:
                if keywords is not None:
                    velmora.Velmora_SetReportKeywords(0)
            try:
                if n == _OUT_OF_MEMORY:
                    raise MemoryError("the library could not get the request's memory")
                if n < 0 or not handle:
                    raise _errors.VelmoraError("the library refused the document (it gave %d)" % n)
                yield ctypes.string_at(output, n), handle.contents
            finally:
                velmora.Velmora_FreeReport(handle)

    def keywords(self, text, structs, k, hmm=None):
        """[(GBK bytes, weight)] of the best `k` keywords of GBK `text`, from
        the report of a one-sentence request."""
        with self._report_call(text, structs, 1, False, len(text) + 1, hmm, k) as (_, r):
            if r.size < ctypes.sizeof(_ReportStruct) or r.keywordState != _KEYWORDS_MADE:
                raise _errors.VelmoraError(
                    "keywords are unavailable: the keyword table (keywords.idf) is missing "
                    "or damaged in %s" % self.dictionary
                )
            return [(ctypes.string_at(w.word, w.length), w.weight)
                    for w in (r.keywords[i] for i in range(r.keywordCount))]

    def report(self, text, structs, size, as_percent, capacity, hmm=None):
        """(summary bytes, report) for GBK `text`: the report as a ctypes
        VelmoraReport copied into plain values by `read`, offsets in bytes."""
        with self._report_call(text, structs, size, as_percent, capacity, hmm) as (summary, r):
            return summary, _read_report(r)

    @contextlib.contextmanager
    def _hmm(self, on):
        """With the lock held: the segmenter's HMM switched to `on` for the
        call, then back (None: left as it is, off unless changed)."""
        if on is None:
            yield
            return
        nlpe = _words_api(self._start()[1])
        before = nlpe.NLPE_SetHmm(1 if on else 0)
        try:
            yield
        finally:
            nlpe.NLPE_SetHmm(before)

    def words_call(self, call):
        """(call(nlpe)'s result, NLPE_LastError(), [(file, line, reason)] of
        the lines the segmenter skipped meanwhile), with the lock held."""
        skipped = []

        def report(_context, file, line, reason):
            skipped.append((os.fsdecode(file or b""), line, (reason or b"").decode("utf-8", "replace")))

        callback = _LINE_REPORT(report)
        with self.lock:
            nlpe = _words_api(self._start()[1])
            nlpe.NLPE_SetLineReport(ctypes.cast(callback, ctypes.c_void_p), None)
            try:
                result = call(nlpe)
                error = nlpe.NLPE_LastError()
            finally:
                nlpe.NLPE_SetLineReport(None, None)
        return result, error, skipped

    def segment(self, text, hmm=None):
        """The segmenter's tokens of GBK `text`, as byte strings."""
        if not text:
            return []
        count = len(text) + 1
        ends = (ctypes.c_int32 * count)()
        tags = (ctypes.c_uint16 * count)()
        with self.lock, self._hmm(hmm):
            nlpe = self._start()[1]
            if nlpe.HS_Word_Sect(text, ends, count, -1, 1, tags, 2048, 0) == 0:
                raise _errors.VelmoraError("the segmenter refused the text (HS_Word_Sect gave 0)")
        words = []
        start = 0
        for end in ends:
            if end <= start or end > len(text):
                break
            words.append(text[start:end])
            start = end
        return words


ENGINE = Engine()

if hasattr(os, "register_at_fork"):
    os.register_at_fork(
        before=lambda: ENGINE.lock.acquire(),
        after_in_parent=lambda: ENGINE.lock.release(),
        after_in_child=ENGINE._after_fork_in_child,
    )
