"""jieba.analyse over the library: keywords by TF-IDF or by TextRank.

    >>> import velmora as jieba
    >>> jieba.analyse.extract_tags(text, topK=5)
    >>> jieba.analyse.textrank(text, topK=5, withWeight=True)
    >>> jieba.analyse.extract_tags(text, allowPOS=("n", "vn"), withFlag=True)

Both call the library (Velmora_Keywords) and return what jieba returns: the
words best first, or (word, weight) pairs with withWeight=True; with
allowPOS and withFlag=True each word is a posseg.pair (word and tag). The
words are cut as jieba's are, with the HMM on (tags from jieba.posseg's cut
when allowPOS is given or for TextRank).

Where they differ from jieba (docs/keywords.md):
  - extract_tags ranks the library's keywords: TF-IDF over merged words
    (adjacent words that recur come out as one term), weights not divided
    by the word count; function words (particles, pronouns, ...) are never
    keywords, whatever allowPOS says.
  - An empty allowPOS lets every tag through for textrank too (jieba's
    textrank then finds nothing).
  - A word is ranked once, with the tag of its first occurrence (jieba's
    withFlag ranks each word and tag apart).
  - topK of 0 or None gives all of them, as jieba does, up to 100.
"""

from typing import List, Optional, Sequence, Tuple, Union

from . import _gbk, _library
from ._errors import VelmoraError
from ._jieba import Sentence, _gbk_form, text_of
from .posseg import pair

__all__ = ["extract_tags", "textrank"]

# The most keywords one request gives.
MAX_KEYWORDS = 100

Word = Union[str, pair]


def _allow_tags(allowPOS: object) -> bytes:
    """The library's tag list of an allowPOS argument: b"" for none."""
    if allowPOS is None:
        return b""
    if isinstance(allowPOS, str):
        # jieba takes any iterable of tags; a str would be its characters.
        tags = [allowPOS]
    else:
        tags = list(allowPOS)
    for tag in tags:
        if not isinstance(tag, str):
            raise TypeError("allowPOS must hold str tags, not %s" % type(tag).__name__)
    try:
        return ",".join(tags).encode("ascii")
    except UnicodeEncodeError:
        raise ValueError("allowPOS tags are ASCII (jieba's n, vn, ...), not %r"
                         % (tags,)) from None


def _keywords(sentence: Sentence, method: int, topK: Optional[int], withWeight: bool,
              allowPOS: Sequence[str], withFlag: bool, HMM: bool) -> List:
    if topK is not None and (isinstance(topK, bool) or not isinstance(topK, int)):
        raise TypeError("topK must be an int or None, not %s" % type(topK).__name__)
    allow = _allow_tags(allowPOS)
    data = _gbk_form(text_of(sentence))
    count = topK if topK and 0 < topK <= MAX_KEYWORDS else 0
    engine = _library.thread_engine(_library.GBK)
    found = _library.cut(bool(HMM), _library.keywords_with, engine, data, (None, 0), method,
                         count, allow)
    if found is None:
        raise VelmoraError("keywords are unavailable: the keyword table (keywords.idf) is "
                           "missing or damaged in %s" % _library.PROCESS.dictionary)
    flagged = bool(allow) and withFlag
    words = [(pair(_gbk.decode(word), tag) if flagged else _gbk.decode(word), weight)
             for word, weight, tag in found]
    if topK:
        words = words[:topK]
    return words if withWeight else [word for word, _ in words]


def extract_tags(sentence: Sentence, topK: Optional[int] = 20, withWeight: bool = False,
                 allowPOS: Sequence[str] = (), withFlag: bool = False,
                 HMM: bool = True) -> List[Union[Word, Tuple[Word, float]]]:
    """jieba.analyse.extract_tags: the best `topK` keywords of `sentence`
    by TF-IDF, best first. allowPOS: only words of these POS tags ("n",
    "vn", ...); withFlag (with allowPOS): posseg.pair words."""
    return _keywords(sentence, _library.KEYWORDS_TFIDF, topK, withWeight, allowPOS, withFlag, HMM)


def textrank(sentence: Sentence, topK: Optional[int] = 20, withWeight: bool = False,
             allowPOS: Sequence[str] = ("ns", "n", "vn", "v"), withFlag: bool = False,
             HMM: bool = True) -> List[Union[Word, Tuple[Word, float]]]:
    """jieba.analyse.textrank: the best `topK` words of `sentence` by
    TextRank over co-occurrence within five words, best first, weights
    scaled so that the best weighs 1."""
    return _keywords(sentence, _library.KEYWORDS_TEXTRANK, topK, withWeight, allowPOS, withFlag,
                     HMM)
