"""What the engine did for one request, as Python values.

The engine keeps a report of every request: the path it took, every
sentence it scored with its score and whether it was picked, and its two
top-ten word lists. These classes carry that report as the library hands it
over (Velmora_SummarizeReport); nothing in them is worked out again in Python.
"""

from dataclasses import dataclass, field
from typing import List, Optional, Tuple, Union


@dataclass(frozen=True)
class ReportSentence:
    """A sentence the engine scored, in document order.

    start, end: [start, end) in the text as it was given, characters for str
    and bytes for GBK bytes (line breaks inside the sentence included).
    score: the score selection compared. picked: selected (gap fills
    included). copied: its text is in the summary.
    """

    start: int
    end: int
    score: float
    picked: bool
    copied: bool


@dataclass(frozen=True)
class ReportWord:
    """A top word: its count (occurrences plus structured-data weights) and
    its spread (the sum of squared distances of its occurrences from their
    mean)."""

    word: Union[str, bytes]
    count: int
    spread: float


@dataclass(frozen=True)
class Report:
    """The summary and how the engine made it.

    path: "conclusion" when the document's conclusion section is the
    summary (extract is then its [start, end)), "sentences" when picked
    sentences are, "reader" when the reader mode's sentences are, "none"
    when no summary was attempted (the text is too long). sentences: every
    scored sentence, in document order (sentence and reader paths).
    count_words: the ten most frequent words, most frequent first;
    spread_words: the ten most widely spread, widest first.
    empty_reason: why the summary is empty, as the library decided it
    ("none" when it is not; "few_full_stops", "no_sentence", "capacity",
    "percent", "no_text", ...), and empty_reason_text the library's
    sentence for it ("" when it is not empty).
    """

    summary: Union[str, bytes]
    path: str
    extract: Optional[Tuple[int, int]] = None
    sentences: List[ReportSentence] = field(default_factory=list)
    count_words: List[ReportWord] = field(default_factory=list)
    spread_words: List[ReportWord] = field(default_factory=list)
    empty_reason: str = "none"
    empty_reason_text: str = ""

    @property
    def picked(self) -> List[ReportSentence]:
        """The picked sentences, in document order."""
        return [s for s in self.sentences if s.picked]


def _character_indexes(data: bytes, offsets) -> dict:
    """{byte offset: character index} in GBK `data` for each of `offsets`
    (bytes below 0x81 are one character, others lead a two-byte one)."""
    wanted = sorted(set(offsets))
    found = {}
    at = chars = 0
    for offset in wanted:
        while at < offset:
            at += 1 if data[at] < 0x81 else 2
            chars += 1
        found[offset] = chars
    return found


def _utf8_character_indexes(data: bytes, offsets) -> dict:
    """{byte offset: character index} in UTF-8 `data` for each of
    `offsets`, which fall between characters."""
    found = {}
    at = chars = 0
    for offset in sorted(set(offsets)):
        chars += len(data[at:offset].decode("utf-8", "replace"))
        at = offset
        found[offset] = chars
    return found


def build(summary: bytes, values: dict, data: bytes, as_str: bool, shift: int,
          decode, utf8: bool = False, empty: Tuple[str, str] = ("none", "")) -> Report:
    """A Report from the library's values for `data`, GBK or (`utf8`)
    UTF-8. With `as_str` offsets become character indexes of the caller's
    str, which held `shift` characters before `data` began (a dropped
    byte-order mark), and texts are decoded with `decode`. `empty`: the
    empty summary's reason, named, and its sentence."""
    sentences = values["sentences"]
    extract = values["extract"]
    if as_str:
        points = [p for s in sentences for p in s[:2]] + list(extract or ())
        index = (_utf8_character_indexes if utf8 else _character_indexes)(data, points)

        def place(offset):
            return index[offset] + shift
    else:
        def place(offset):
            return offset

    def text(b):
        return decode(b) if as_str else b

    return Report(
        summary=text(summary),
        path=values["path"],
        extract=(place(extract[0]), place(extract[1])) if extract else None,
        sentences=[ReportSentence(place(a), place(b), score, picked, copied)
                   for a, b, score, picked, copied in sentences],
        count_words=[ReportWord(text(w), c, s) for w, c, s in values["count_words"]],
        spread_words=[ReportWord(text(w), c, s) for w, c, s in values["spread_words"]],
        empty_reason=empty[0],
        empty_reason_text=empty[1],
    )
