"""An independent model of the summary algorithm, for checking the library's report.

Written from the algorithm's description, not from the engine's code: plain Python
lists and dicts, no caches, no sweeps, no slot tables. It models one request on a
freshly reset engine without structured data. Segmentation is the one thing it
borrows: the segmentation library is called through ctypes with the arguments a
request uses, so that both sides cut the same tokens.
"""

import ctypes
import math
from dataclasses import dataclass, field

MIN_WORD, MAX_WORD = 3, 63
MAX_RECORDS = 5012
MIN_SENTENCE, MAX_SENTENCE = 41, 1023
MAX_COPIED = 1024
MAX_PICKS = 20
TOP = 10
LISTED_ABOVE = 0.00001
MAX_EXTRACT = 1024

DELIMITERS = [b"\t", b"\r", b"\n", b"!", b".", b"?",
              "\u3000".encode("gbk"), "。".encode("gbk"), "！".encode("gbk"),
              "．".encode("gbk"), "？".encode("gbk")]
FULL_STOPS = [("。".encode("gbk"), 7), ("．".encode("gbk"), 9), (b".", 4)]
END_EXTENSIONS = ["”".encode("gbk"), "言".encode("gbk")]
HEADINGS = [h.encode("gbk") for h in [
    "结论与讨论", "结论和讨论", "结论与建议", "结论和建议", "结\u3000论", "结束语", "结\u3000语",
    "\u3000结论", "、结论", "讨\u3000论", "\u3000讨论", "\u3000结语", "、结语", "\u3000主要结论",
    "小结与讨论", "小结和讨论", "小结与建议", "小结和建议", "\u3000小结", "、小结", ".结论",
    "．结论", "．结语", ".结语", "．小结", ".小结"]]
LEADS = [h.encode("gbk") for h in ["结论本文", "总结本文", "结论我们", "结语本文", "结语我们",
                                   "小结本文", "小结我们"]]
LEAD_HEADING = 4  # bytes of the heading word before the lead word


@dataclass
class Sentence:
    start: int
    end: int
    score: float
    picked: bool = False
    copied: bool = False


@dataclass
class Word:
    word: bytes
    count: int
    spread: float


@dataclass
class Result:
    summary: bytes
    path: str  # "conclusion" or "sentences"
    extract: tuple = None  # (start, end) in the text as passed
    sentences: list = field(default_factory=list)
    count_words: list = field(default_factory=list)
    spread_words: list = field(default_factory=list)


class Segmenter:
    """The segmentation library's cut, as a request asks for it."""

    def __init__(self, library_path, dictionary_dir):
        self.lib = ctypes.CDLL(library_path)
        self.lib.Dict_Init.argtypes = [ctypes.c_char_p] + [ctypes.c_int32] * 4
        self.lib.HS_Word_Sect.argtypes = [
            ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32), ctypes.c_int32, ctypes.c_int32,
            ctypes.c_int32, ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32, ctypes.c_int32]
        if self.lib.Dict_Init(dictionary_dir.encode(), 100, 200, 1048576, 4) & 0xFF == 0:
            raise RuntimeError("the dictionary did not load")

    def tokens(self, text, entry_count):
        """(start, end) of every token, read as every pass reads the boundaries."""
        ends = (ctypes.c_int32 * entry_count)()
        tags = (ctypes.c_uint16 * entry_count)(*([0xFFFF] * entry_count))
        ok = self.lib.HS_Word_Sect(text, ends, entry_count, -1, 1, tags, 2048, 0) & 0xFF
        spans = []
        if not ok:
            return spans
        for i in range(entry_count):
            end = ends[i]
            if end == 0:
                break
            start = ends[i - 1] if i > 0 else 0
            if end < 0 or start < 0 or start >= end:
                continue
            spans.append((start, end))
        return spans


def conclusion(text, capacity):
    """Start of the conclusion extract in `text`, or None."""
    at = None
    for heading in HEADINGS:
        found = text.find(heading)
        if found >= 0:
            at = found + len(heading)
            break
    if at is None:
        for lead in LEADS:
            found = text.find(lead)
            if found >= 0:
                at = found + LEAD_HEADING
                break
    if at is None:
        return None
    length = len(text) - at
    if length == 0 or length > MAX_EXTRACT or length + 1 > capacity:
        return None
    return at


def full_stop_style(text):
    position = 0
    for style, (stop, _) in enumerate(FULL_STOPS):
        first = text.find(stop, position)
        if first < 0:
            continue
        position = first + 1
        if text.find(stop, position) >= 0:
            return style
    return -1


def spread_of(serials):
    """Serials newest first, as a word's occurrence list runs."""
    if not serials:
        return 0.0
    mean = float(sum(serials)) / float(len(serials))
    total = 0.0
    for serial in serials:
        total += (float(serial) - mean) * (float(serial) - mean)
    return total


def offer(top, word, value):
    for i, (listed, listed_value) in enumerate(top):
        if listed == word:
            return
        if value > listed_value:
            top.insert(i, (word, value))
            del top[TOP:]
            return
    if len(top) < TOP and value > 0.0:  # an empty position holds 0.0
        top.append((word, value))


def summarize(segmenter, original, capacity, size, as_percent=False):
    """The summary of `original` (GBK bytes, no NUL) and how it was made."""
    kept = [i for i, byte in enumerate(original) if byte not in b"\r\n"]
    text = bytes(original[i] for i in kept)

    def to_original(start, end):
        return kept[start], kept[end - 1] + 1

    at = conclusion(text, capacity)
    if at is not None:
        return Result(text[at:], "conclusion", (kept[at], len(original)))

    counts, occurrences = {}, {}
    tokens = segmenter.tokens(text, len(original) + 1)
    serial = 0
    for start, end in tokens:
        if MIN_WORD <= end - start <= MAX_WORD:
            word = text[start:end]
            serial += 1
            counts[word] = counts.get(word, 0) + 1
            occurrences.setdefault(word, []).insert(0, serial)

    records = []  # (start, end, [(word, weight)] in attach order, tokens)
    count_top, spread_top = [], []
    style = full_stop_style(text)
    if style >= 0:
        expected = FULL_STOPS[style][1]
        open_words, open_tokens, sentence_start = [], 0, 0
        for start, end in tokens:
            length = end - start
            if length > MAX_WORD:
                continue
            token = text[start:end]
            if length >= MIN_WORD:
                if all(word != token for word, _ in open_words):
                    open_words.append((token, counts[token] * math.log10(length)))
                    offer(count_top, token, float(counts[token]))
                    offer(spread_top, token, spread_of(occurrences[token]))
                open_tokens += 1
                continue
            if token not in DELIMITERS:
                continue
            delimiter = DELIMITERS.index(token)
            sentence_end = end
            if text[end:end + 2] in END_EXTENSIONS:
                sentence_end = end + 2
            fragment = sentence_end - sentence_start
            if MIN_SENTENCE <= fragment <= MAX_SENTENCE and delimiter == expected:
                records.append((sentence_start, sentence_end, open_words, open_tokens))
                open_words, open_tokens = [], 0
                if len(records) == MAX_RECORDS:
                    break
            if not (delimiter == 4 and expected == 7):
                sentence_start = sentence_end

    counted = {w for w, v in count_top if v > LISTED_ABOVE}
    spread = {w for w, v in spread_top if v > LISTED_ABOVE}
    hits = [(sum(w in counted for w, _ in words), sum(w in spread for w, _ in words))
            for _, _, words, _ in records]
    total_spread = float(sum(s for _, s in hits))
    scores = []
    for (start, end, words, token_count), (count_hits, spread_hits) in zip(records, hits):
        weight_sum = 0.0
        for _, weight in reversed(words):  # the list runs newest first
            weight_sum += weight
        score = (float(count_hits + 1) + float(spread_hits) / (total_spread + 1.0)) * weight_sum
        scores.append(score / float(token_count + 1))

    n = size
    if as_percent:
        n = ((len(records) * size) & 0xFFFFFFFF)
        n = n - (1 << 32) if n >= 1 << 31 else n
        n = int(n / 100)
    wanted = min(n, MAX_PICKS)
    k = min(wanted, len(records))
    taken = [False] * len(records)
    picks = []
    for p in range(k):
        best, chosen = 0.0, -1
        for r, score in enumerate(scores):
            if score > best and not taken[r]:
                best, chosen = score, r
        if chosen < 0:
            chosen = p if not taken[p] else taken.index(False)
        picks.append(chosen)
        taken[chosen] = True
    picks.sort()
    if len(records) >= wanted:
        i = 1
        while i < wanted:
            if picks[i] - picks[i - 1] == 2:
                picks.insert(i, picks[i] - 1)
                picks.pop()
                i += 3
            else:
                i += 1

    sentences = []
    for (start, end, _, _), score in zip(records, scores):
        first, last = to_original(start, end)
        sentences.append(Sentence(first, last, score))
    summary = b""
    for r in picks:
        sentences[r].picked = True
    for r in picks:
        start, end = records[r][0], records[r][1]
        if end - start >= MAX_COPIED:
            continue
        if len(summary) + end - start >= capacity:
            break
        summary += text[start:end]
        sentences[r].copied = True

    def words_of(top):
        return [Word(w, counts[w], spread_of(occurrences[w])) for w, v in top if v > LISTED_ABOVE]

    return Result(summary, "sentences", None, sentences, words_of(count_top), words_of(spread_top))
