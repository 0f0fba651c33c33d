"""The report extension through ctypes, called as a Python host would."""

import ctypes

# The package's own declarations of the report structures and calls.
from velmora._library import _has_report
from velmora._library import _ReportStruct as Report

PATH_CONCLUSION, PATH_SENTENCES = 1, 2


def load(path):
    lib = ctypes.CDLL(path)
    if not _has_report(lib):
        raise SystemExit("%s has no report (Velmora_EndReport is not exported)" % path)
    for name in ("Velmora_Initialize", "Velmora_Begin", "Velmora_ShutDown"):
        getattr(lib, name).restype = ctypes.c_int32
    return lib


def end_report(lib, text, capacity, size, as_percent=False):
    """(result, summary, text after the request, report as plain Python values or None)."""
    buffer = ctypes.create_string_buffer(text, len(text) + 1)
    output = ctypes.create_string_buffer(max(capacity, 1))
    handle = ctypes.POINTER(Report)()
    result = lib.Velmora_EndReport(buffer, output, capacity, size, 1 if as_percent else 0,
                                   ctypes.byref(handle))
    report = None
    if handle:
        r = handle.contents
        report = {
            "size": r.size, "path": r.path, "summaryLength": r.summaryLength,
            "textLength": r.textLength, "extract": (r.extractStart, r.extractEnd),
            "sentences": [(s.start, s.end, s.score, bool(s.picked), bool(s.copied))
                          for s in r.sentences[:r.sentenceCount]],
            "countWords": [(w.word, w.length, w.count, w.spread)
                           for w in r.countWords[:r.countWordCount]],
            "spreadWords": [(w.word, w.length, w.count, w.spread)
                            for w in r.spreadWords[:r.spreadWordCount]],
            "keywordCount": r.keywordCount,
        }
        lib.Velmora_FreeReport(handle)
    return result, output.value, buffer.value, report
