"""The user's own words, as jieba users give them: a user dictionary file
(jieba's "word [frequency] [tag]" lines, UTF-8 or GBK) or one word at a time.

The segmenter reads and checks them (NLPE_LoadUserDict, NLPE_AddWord); each
line it skips comes back as a UserDictWarning naming the file, the line and
the reason. Words stay for the process, every later request and every
engine included, until clear_words(). Adding or clearing words waits for
the calls of other threads that cut and holds off new ones meanwhile.
"""

import errno
import os
import warnings
from typing import Optional, Union

from . import _gbk
from ._errors import UserDictWarning, VelmoraError
from ._library import NLPE_ERRORS, words_call

_ENCODING_GBK = 0
_ENCODING_UTF8 = 1
_INT64_MAX = (1 << 63) - 1


def _warn_skipped(skipped) -> None:
    for file, line, reason in skipped:
        warnings.warn("%s:%d: %s (line skipped)" % (file, line, reason), UserDictWarning,
                      stacklevel=3)


def load_userdict(path: Union[str, bytes, "os.PathLike[str]"]) -> int:
    """Adds the words of a jieba-style user dictionary file: one
    "word [frequency] [tag]" a line, in UTF-8 or GBK (told apart by a
    byte-order mark, or by which reading is likelier). A frequency of 0
    removes the word; without one the word gets the smallest frequency that
    keeps it whole. Returns the number of entries taken; each line skipped
    gives a UserDictWarning. FileNotFoundError, PermissionError (not a
    readable regular file) or ValueError (over 64 MB) when the file cannot
    be used."""
    name = os.fspath(path)
    data = os.fsencode(name)
    if b"\0" in data:
        raise ValueError("path holds a NUL character")
    taken, error, skipped = words_call(lambda nlpe: nlpe.NLPE_LoadUserDict(data))
    _warn_skipped(skipped)
    if taken >= 0:
        return taken
    cause = NLPE_ERRORS.get(error, "error %d" % error)
    if cause == "not found":
        raise FileNotFoundError(errno.ENOENT, "no such user dictionary", name)
    if cause == "unreadable":
        raise PermissionError(errno.EACCES, "not a readable regular file", name)
    if cause == "too large":
        raise ValueError("%s: a user dictionary holds at most 64 MB" % name)
    if cause == "no memory":
        raise MemoryError("no memory for the user dictionary %s" % name)
    raise VelmoraError("%s: the segmenter refused the user dictionary (%s)" % (name, cause))


def add_word(word: Union[str, bytes], freq: Optional[int] = None) -> None:
    """Adds one word as a user dictionary line would (jieba's add_word):
    `freq` sets its frequency, 0 removes it, None gives the smallest
    frequency that keeps it whole. `word` is str, or GBK bytes. ValueError,
    with the segmenter's reason, when the word is unusable."""
    if isinstance(word, str):
        data, encoding = word.encode("utf-8", "strict"), _ENCODING_UTF8
    elif isinstance(word, (bytes, bytearray)):
        data, encoding = bytes(word), _ENCODING_GBK
        _gbk.check(data, "word")
    else:
        raise TypeError("word must be str or GBK bytes, not %s" % type(word).__name__)
    if b"\0" in data:
        raise ValueError("word holds a NUL character")
    if freq is None:
        freq = -1
    elif isinstance(freq, bool) or not isinstance(freq, int):
        raise TypeError("freq must be an int or None, not %s" % type(freq).__name__)
    elif not 0 <= freq <= _INT64_MAX:
        raise ValueError("freq must be 0 to %d, not %d" % (_INT64_MAX, freq))
    added, _, skipped = words_call(lambda nlpe: nlpe.NLPE_AddWord(data, encoding, freq))
    if not added:
        reason = skipped[0][2] if skipped else "refused"
        raise ValueError("cannot add the word %r: %s" % (word, reason))


def clear_words() -> None:
    """Forgets every word given by load_userdict() and add_word()."""
    words_call(lambda nlpe: nlpe.NLPE_ClearWords())
