"""The user's own words, as jieba users give them: a user dictionary (jieba's
"word [frequency] [tag]" lines, UTF-8 or GBK, in a file or a file object) or
one word at a time, and jieba's suggest_freq over the library's frequencies.

The segmenter reads and checks them (NLPE_LoadUserDict,
NLPE_LoadUserDictData, NLPE_AddWord, NLPE_AddWordTagged); each line it
skips comes back as a UserDictWarning naming the file, the line and the
reason. Words stay for the process, every later request and every
engine included, until clear_words(). Adding or clearing words waits for
the calls of other threads that cut and holds off new ones meanwhile.
"""

import errno
import os
import warnings
from collections.abc import Iterable
from typing import IO, Optional, Sequence, Tuple, Union

from . import _gbk, _jieba
from ._errors import UserDictWarning, VelmoraError
from ._library import NLPE_ERRORS, cut_api, frequencies, words_call

_ENCODING_GBK = 0
_ENCODING_UTF8 = 1
_INT64_MAX = (1 << 63) - 1


def _warn_skipped(skipped, stacklevel: int = 3) -> None:
    """One UserDictWarning per skipped line, pointing at the caller
    `stacklevel` frames up (3: the caller of the public function)."""
    for file, line, reason in skipped:
        warnings.warn("%s:%d: %s (line skipped)" % (file, line, reason), UserDictWarning,
                      stacklevel=stacklevel)


def _file_name(f) -> str:
    """The name a file object goes by in line reports, as jieba names it."""
    name = getattr(f, "name", None)
    if isinstance(name, bytes):
        return os.fsdecode(name)
    return name if isinstance(name, str) else repr(f)


def _user_dict_error(error: int, name: str) -> Exception:
    cause = NLPE_ERRORS.get(error, "error %d" % error)
    if cause == "not found":
        return FileNotFoundError(errno.ENOENT, "no such user dictionary", name)
    if cause == "unreadable":
        return PermissionError(errno.EACCES, "not a readable regular file", name)
    if cause == "too large":
        return ValueError("%s: a user dictionary holds at most 64 MB" % name)
    if cause == "no memory":
        return MemoryError("no memory for the user dictionary %s" % name)
    return VelmoraError("%s: the segmenter refused the user dictionary (%s)" % (name, cause))


def load_userdict(f: Union[str, bytes, "os.PathLike[str]", IO]) -> int:
    """Adds the words of a jieba-style user dictionary: one
    "word [frequency] [tag]" a line, in UTF-8 or GBK (told apart by a
    byte-order mark, or by which reading is likelier). `f` is a path or, as
    in jieba, a file object (text or binary), read to its end. A frequency
    of 0 removes the word; without one the word gets the smallest frequency
    that keeps it whole; a tag becomes the word's part of speech in
    velmora.posseg. Returns the number of entries taken; each line skipped
    gives a UserDictWarning. FileNotFoundError, PermissionError (not a
    readable regular file) or ValueError (over 64 MB) when the file cannot
    be used."""
    if hasattr(f, "read"):
        return _load_userdict_data(f.read(), _file_name(f))
    name = os.fspath(f)
    data = os.fsencode(name)
    if b"\0" in data:
        raise ValueError("path holds a NUL character")
    taken, error, skipped = words_call(lambda nlpe: nlpe.NLPE_LoadUserDict(data))
    _warn_skipped(skipped)
    if taken >= 0:
        return taken
    raise _user_dict_error(error, name)


def _load_userdict_data(contents, name: str) -> int:
    if isinstance(contents, str):
        # Marked as UTF-8, so that the library never reads it as GBK.
        data = b"\xef\xbb\xbf" + contents.lstrip("\ufeff").encode("utf-8", "surrogatepass")
    elif isinstance(contents, (bytes, bytearray, memoryview)):
        data = bytes(contents)
    else:
        raise TypeError("the file object gave %s, not str or bytes" % type(contents).__name__)
    label = name.encode("utf-8", "replace")
    taken, error, skipped = words_call(
        lambda nlpe: cut_api(nlpe).NLPE_LoadUserDictData(data, len(data), label))
    _warn_skipped(skipped, 4)
    if taken >= 0:
        return taken
    raise _user_dict_error(error, name)


def _word_argument(word) -> Tuple[bytes, int]:
    if isinstance(word, str):
        data, encoding = word.encode("utf-8", "strict"), _ENCODING_UTF8
    elif isinstance(word, (bytes, bytearray)):
        data, encoding = bytes(word), _ENCODING_GBK
        _gbk.check(data, "word")
    else:
        raise TypeError("word must be str or GBK bytes, not %s" % type(word).__name__)
    if b"\0" in data:
        raise ValueError("word holds a NUL character")
    return data, encoding


def add_word(word: Union[str, bytes], freq: Optional[int] = None,
             tag: Optional[str] = None) -> None:
    """Adds one word as a user dictionary line would (jieba's add_word):
    `freq` sets its frequency, 0 removes it, None gives the smallest
    frequency that keeps it whole; `tag`, a jieba part-of-speech tag ("nz"),
    becomes its tag in velmora.posseg (None keeps the word's own). `word`
    is str, or GBK bytes. ValueError, with the segmenter's reason, when the
    word or the tag is unusable."""
    data, encoding = _word_argument(word)
    if freq is None:
        freq = -1
    elif isinstance(freq, bool) or not isinstance(freq, int):
        raise TypeError("freq must be an int or None, not %s" % type(freq).__name__)
    elif not 0 <= freq <= _INT64_MAX:
        raise ValueError("freq must be 0 to %d, not %d" % (_INT64_MAX, freq))
    if tag is not None and not isinstance(tag, str):
        raise TypeError("tag must be str or None, not %s" % type(tag).__name__)
    if tag:
        label = tag.encode("utf-8", "surrogatepass")
        if b"\0" in label:
            raise ValueError("tag holds a NUL character")
        added, error, skipped = words_call(
            lambda nlpe: cut_api(nlpe).NLPE_AddWordTagged(data, encoding, freq, label))
    else:
        added, error, skipped = words_call(lambda nlpe: nlpe.NLPE_AddWord(data, encoding, freq))
    if not added:
        if skipped:
            reason = skipped[0][2]
        elif NLPE_ERRORS.get(error) == "bad argument":
            reason = "unusable tag %r" % tag
        else:
            reason = "refused (%s)" % NLPE_ERRORS.get(error, "error %d" % error)
        raise ValueError("cannot add the word %r: %s" % (word, reason))


def del_word(word: Union[str, bytes]) -> None:
    """Removes a word, as jieba's del_word: add_word(word, 0)."""
    add_word(word, 0)


def suggest_freq(segment: Union[str, Sequence[str]], tune: bool = False) -> int:
    """jieba's suggest_freq, on the library's frequencies: for a str, the
    frequency that keeps it one word (at least its own); for a sequence of
    pieces, the frequency that lets them be cut apart (at most the joined
    word's own). tune=True also gives the word that frequency (add_word).
    As in jieba, the HMM may still join or split what the frequency
    decides: cut with HMM=False to see its effect alone."""
    if isinstance(segment, str):
        word = segment
        pieces = _jieba.lcut(word, HMM=False)
    elif isinstance(segment, (bytes, bytearray)) or not isinstance(segment, Iterable):
        raise TypeError("segment must be str or a sequence of str, not %s"
                        % type(segment).__name__)
    else:
        pieces = [_jieba.text_of(piece) for piece in segment]
        word = "".join(pieces)
    found, total = frequencies([w.encode("utf-8", "surrogatepass") for w in pieces + [word]])
    own = found[-1]
    # jieba's arithmetic: a product of floats in the pieces' order.
    ftotal = float(total)
    freq = 1
    for count in found[:-1]:
        freq *= (count or 1) / ftotal
    if isinstance(segment, str):
        freq = max(int(freq * total) + 1, own or 1)
    else:
        freq = min(int(freq * total), own)
    if tune:
        add_word(word, freq)
    return freq


def clear_words() -> None:
    """Forgets every word given by load_userdict() and add_word()."""
    words_call(lambda nlpe: nlpe.NLPE_ClearWords())
