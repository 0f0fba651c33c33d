"""jieba.posseg over the segmenter: words with their part-of-speech tags.

    >>> from velmora import posseg
    >>> for word, flag in posseg.cut("我爱北京天安门"):
    ...     print(word, flag)

The tags are jieba's: the dictionary's tag of each word (a user word's own
tag when it was given one), "eng" for letters, "m" for numbers, "x" for
the rest; with HMM=True what no dictionary word covers is cut and tagged by
jieba's part-of-speech HMM, as jieba.posseg does.
"""

from typing import Iterator, List

from ._jieba import Sentence, tagged

__all__ = ["cut", "lcut", "pair"]


class pair(object):
    """A word and its tag, as jieba.posseg gives them: .word and .flag,
    unpacks as (word, flag), prints as "word/flag"."""

    __slots__ = ("word", "flag")

    def __init__(self, word: str, flag: str) -> None:
        self.word = word
        self.flag = flag

    def __str__(self) -> str:
        return "%s/%s" % (self.word, self.flag)

    __unicode__ = __str__

    def __repr__(self) -> str:
        return "pair(%r, %r)" % (self.word, self.flag)

    def __iter__(self):
        return iter((self.word, self.flag))

    def __lt__(self, other: "pair") -> bool:
        return self.word < other.word

    def __eq__(self, other: object) -> bool:
        return isinstance(other, pair) and self.word == other.word and self.flag == other.flag

    def __hash__(self) -> int:
        return hash(self.word)

    def encode(self, encoding: str) -> bytes:
        return str(self).encode(encoding)


def lcut(sentence: Sentence, HMM: bool = True, use_paddle: bool = False) -> List[pair]:
    """jieba.posseg.lcut: the pairs of `sentence` as a list. use_paddle is
    accepted and ignored, as jieba does without paddle."""
    return [pair(word, flag) for word, flag in tagged(sentence, HMM)]


def cut(sentence: Sentence, HMM: bool = True, use_paddle: bool = False) -> Iterator[pair]:
    """jieba.posseg.cut: a generator of pairs (str; bytes are read as UTF-8,
    else GBK)."""
    yield from lcut(sentence, HMM, use_paddle)
