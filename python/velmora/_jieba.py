"""jieba's cut functions over the segmenter (NLPE_Cut).

A str is cut as the velmora command cuts UTF-8: in GBK, where a character
GBK lacks stands as one mark, and every word is handed back as the text's
own characters, so an emoji stays an emoji. Offsets count characters of the
str; they come from the library's byte offsets.
"""

from typing import Iterator, List, Optional, Tuple, Union

from . import _gbk, _library

_TEXT_LIMIT = (1 << 31) - 2  # the library's length is 32-bit

Sentence = Union[str, bytes, bytearray, memoryview]


def text_of(sentence: object) -> str:
    """str of a jieba argument: bytes are UTF-8, else GBK (as jieba reads
    them)."""
    if isinstance(sentence, str):
        return sentence
    if isinstance(sentence, (bytes, bytearray, memoryview)):
        data = bytes(sentence)
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return _gbk.decode(data)
    raise TypeError("the sentence must be str or bytes, not %s" % type(sentence).__name__)


def _gbk_form(text: str) -> bytes:
    """GBK bytes of `text`, one mark for each character GBK lacks (no
    warning: the words keep the characters). ValueError for a lone
    surrogate, which is no character."""
    try:
        data = text.encode("gbk")
    except UnicodeEncodeError:
        data = text.encode("gbk", "velmora-gbk-encode")
    if len(data) > _TEXT_LIMIT:
        raise ValueError("text too long: %d bytes (at most %d)" % (len(data), _TEXT_LIMIT))
    return data


def _characters_before(data: bytes, points) -> dict:
    """{byte offset: characters of `data` before it} for the sorted
    offsets `points`, each between two characters."""
    found = {}
    at = count = 0
    decode = _gbk.decode
    for point in points:
        if point > at:
            count += len(decode(data[at:point]))
            at = point
        found[point] = count
    return found


class _TagNames(dict):
    """The str of each tag as the library writes it (8 NUL-padded bytes)."""

    def __missing__(self, tag: bytes) -> str:
        name = self[tag] = tag.split(b"\0", 1)[0].decode("ascii", "replace")
        return name


def spans(text: str, mode: int, tags: bool,
          hmm: Optional[bool]) -> List[Tuple[str, int, int, str]]:
    """[(word, start, end, tag)] of `text` in NLPE_Cut's `mode`, in the
    library's order: word == text[start:end], offsets in characters, tag ""
    unless asked for."""
    data = _gbk_form(text)
    tokens = _library.cut_tokens(data, mode, tags, hmm)
    names = _TagNames()
    out = []
    if mode == _library.CUT_DEFAULT:
        # Each token starts where the one before ended: count as they come.
        decode = _gbk.decode
        start = 0
        for s, e, tag in tokens:
            end = start + len(decode(data[s:e]))
            out.append((text[start:end], start, end, names[tag]))
            start = end
        return out
    tokens = list(tokens)
    at = _characters_before(data, sorted({p for s, e, _ in tokens for p in (s, e)}))
    for s, e, tag in tokens:
        out.append((text[at[s]:at[e]], at[s], at[e], names[tag]))
    return out


def segment_words(text: str, hmm: Optional[bool]) -> List[str]:
    """velmora.segment of a str: HS_Word_Sect's tokens as the text's own
    characters. A leading byte-order mark is no word (the command drops it
    from its input too)."""
    if text.startswith("\ufeff"):
        text = text[1:]
    at = text.find("\0")
    if at >= 0:  # HS_Word_Sect stops at a NUL
        raise ValueError("text holds a NUL character at index %d" % at)
    words = _library.segment(_gbk_form(text), hmm)
    out = []
    at = 0
    for word in words:
        end = at + len(_gbk.decode(word))
        out.append(text[at:end])
        at = end
    return out


def initialize(dictionary: None = None) -> None:
    """jieba.initialize: loads the dictionary now instead of at the first
    cut. The dictionary is the library's own (VELMORA_DICT_DIR), so
    `dictionary` must be None."""
    if dictionary is not None:
        raise ValueError("velmora cuts with its own dictionary: give no dictionary "
                         "(VELMORA_DICT_DIR names its folder)")
    _library.thread_engine(_library.UTF8)


def _mode(cut_all: bool) -> int:
    return _library.CUT_ALL if cut_all else _library.CUT_DEFAULT


def _hmm(cut_all: bool, HMM: object) -> Optional[bool]:
    # jieba's full mode has no HMM: the process's switch is left alone.
    return None if cut_all else bool(HMM)


def lcut(sentence: Sentence, cut_all: bool = False, HMM: bool = True,
         use_paddle: bool = False) -> List[str]:
    """jieba.lcut: the words of `sentence` as a list; cut_all=True is the
    full mode (every dictionary word, overlapping). use_paddle is accepted
    and ignored, as jieba does without paddle."""
    return [w for w, _, _, _ in spans(text_of(sentence), _mode(cut_all), False,
                                      _hmm(cut_all, HMM))]


def cut(sentence: Sentence, cut_all: bool = False, HMM: bool = True,
        use_paddle: bool = False) -> Iterator[str]:
    """jieba.cut: a generator of the words of `sentence` (str; bytes are
    read as UTF-8, else GBK). HMM joins what no dictionary word covers."""
    yield from lcut(sentence, cut_all, HMM, use_paddle)


def lcut_for_search(sentence: Sentence, HMM: bool = True) -> List[str]:
    """jieba.lcut_for_search: the words, each long one preceded by the
    dictionary's 2- and 3-character words inside it."""
    return [w for w, _, _, _ in spans(text_of(sentence), _library.CUT_SEARCH, False, bool(HMM))]


def cut_for_search(sentence: Sentence, HMM: bool = True) -> Iterator[str]:
    """jieba.cut_for_search, as a generator."""
    yield from lcut_for_search(sentence, HMM)


_TOKENIZE_MODES = {"default": _library.CUT_DEFAULT, "search": _library.CUT_SEARCH}


def tokenize(unicode_sentence: str, mode: str = "default",
             HMM: bool = True) -> Iterator[Tuple[str, int, int]]:
    """jieba.tokenize: a generator of (word, start, end), offsets in
    characters of the str (word == unicode_sentence[start:end]); mode
    "default" or "search". ValueError, as in jieba, for anything but str."""
    if not isinstance(unicode_sentence, str):
        raise ValueError("the input parameter should be str, not %s"
                         % type(unicode_sentence).__name__)
    if mode not in _TOKENIZE_MODES:
        raise ValueError('mode must be "default" or "search", not %r' % (mode,))
    for word, start, end, _ in spans(unicode_sentence, _TOKENIZE_MODES[mode], False, bool(HMM)):
        yield word, start, end


def tagged(sentence: Sentence, HMM: bool) -> List[Tuple[str, str]]:
    """[(word, jieba POS tag)] of `sentence`, as jieba.posseg cuts it."""
    return [(w, tag) for w, _, _, tag in
            spans(text_of(sentence), _library.CUT_DEFAULT, True, bool(HMM))]
