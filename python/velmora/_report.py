"""What the engine did for one request, as Python values.

The engine keeps a report of every request: the path it took, every
sentence it scored and the top words. These classes carry that report; the
values come from the library, never from work done again in Python.
"""

from dataclasses import dataclass, field
from typing import List, Union


@dataclass(frozen=True)
class ReportSentence:
    """A sentence the engine scored. start and end are offsets in the text
    as it was given: characters for str, bytes for GBK bytes."""

    start: int
    end: int
    score: float
    picked: bool


@dataclass(frozen=True)
class ReportWord:
    """A top word: how often it occurs and in how many sentences."""

    word: Union[str, bytes]
    count: int
    spread: int


@dataclass(frozen=True)
class Report:
    """The summary and how it was made. path is "conclusion" when the
    document's conclusion section is the summary, else "sentences"; the
    sentences are in document order."""

    summary: Union[str, bytes]
    path: str
    sentences: List[ReportSentence] = field(default_factory=list)
    words: List[ReportWord] = field(default_factory=list)
