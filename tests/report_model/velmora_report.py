"""The report extension through ctypes: the declarations a Python host needs."""

import ctypes


class Sentence(ctypes.Structure):
    _fields_ = [("start", ctypes.c_int32), ("end", ctypes.c_int32), ("score", ctypes.c_double),
                ("picked", ctypes.c_int32), ("copied", ctypes.c_int32)]


class Word(ctypes.Structure):
    _fields_ = [("word", ctypes.c_char_p), ("length", ctypes.c_int32), ("count", ctypes.c_int32),
                ("spread", ctypes.c_double)]


class Keyword(ctypes.Structure):
    _fields_ = [("word", ctypes.c_char_p), ("length", ctypes.c_int32),
                ("reserved", ctypes.c_int32), ("weight", ctypes.c_double)]


class Report(ctypes.Structure):
    _fields_ = [("size", ctypes.c_int32), ("path", ctypes.c_int32),
                ("summaryLength", ctypes.c_int32), ("textLength", ctypes.c_int32),
                ("extractStart", ctypes.c_int32), ("extractEnd", ctypes.c_int32),
                ("sentenceCount", ctypes.c_int32), ("countWordCount", ctypes.c_int32),
                ("sentences", ctypes.POINTER(Sentence)), ("countWords", ctypes.POINTER(Word)),
                ("spreadWordCount", ctypes.c_int32), ("keywordCount", ctypes.c_int32),
                ("spreadWords", ctypes.POINTER(Word)), ("keywords", ctypes.POINTER(Keyword)),
                ("keywordState", ctypes.c_int32)]


PATH_CONCLUSION, PATH_SENTENCES = 1, 2
OUT_OF_MEMORY = -2


def load(path):
    lib = ctypes.CDLL(path)
    lib.Velmora_EndReport.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int32,
                                      ctypes.c_int32, ctypes.c_ubyte,
                                      ctypes.POINTER(ctypes.POINTER(Report))]
    lib.Velmora_EndReport.restype = ctypes.c_int32
    lib.Velmora_FreeReport.argtypes = [ctypes.POINTER(Report)]
    lib.Velmora_FreeReport.restype = None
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
