#!/usr/bin/env python3
"""Compiles jieba's IDF table and its function words into the keyword table.

Reads from a jieba installation:
  analyse/idf.txt     "word idf" lines: the inverse document frequencies
  dict.txt            "word freq tag" lines: words tagged as particles (u*),
                      prepositions (p), conjunctions (c), pronouns (r*),
                      adverbs (d*), interjections (e), modal particles (y)
                      and onomatopoeia (o) are function words
  analyse/tfidf.py    the English stop words of jieba's keyword extractor
and writes OUT, the binary table words/idf_table.h describes, laid out as
the lookups read it, so that the library maps it and uses it in place (GBK
words, little-endian numbers):

  0     32  header: magic "VLMIDF2\\0", format version 2 (4), words N (4),
            index slots S (4), bytes of word text T (4), IDF of a word not
            in the table (the median) in thousandths (4), checksum of the
            whole file, this field taken as zero (4, nlpe/checksum.h)
  32    8S  index: S slots of text offset (4), length 1..63 (1), flags (1;
            1 = function word), IDF in thousandths (2); all zero when free.
            S is the smallest power of two of at least N + N/2 + 2; a
            word's slot is the first free one from its hash, wrapping
            (words/word_hash.cc's wordHashOfLength, linear probing)
  32+8S T   the words' bytes, sorted

Of two records for the same word the first counts. Words GBK cannot hold
and words over 63 bytes are left out; the counts are printed. Runs on the
build host (Python 3 only), so cross builds work the same way.
"""
import argparse
import ast
import os
import struct
import sys

# The checksum is the segmenter's, in nlpe/ beside this folder (no cache
# written into the source tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "nlpe"))
from file_checksum import lane_checksum  # noqa: E402

MAGIC = b"VLMIDF2\0"
VERSION = 2
HEADER = struct.Struct("<8sIIIIII")
SLOT = struct.Struct("<IBBH")
MAX_WORD = 63
HASH_RANGE = 1 << 30
M32 = 0xFFFFFFFF
SIGN = 0x80000000
MIX_SHIFTS = ((13, 8, 13), (12, 16, 5), (3, 10, 15))
FUNCTION_TAG_LEADS = "upcrdeyo"
STOP_FLAG = 1


def milli(value):
    return max(0, min(0xFFFF, int(round(value * 1000))))


def gbk(word):
    try:
        b = word.encode("gbk")
    except UnicodeEncodeError:
        return None
    return b if 0 < len(b) <= MAX_WORD else None


def group(w):
    """A little-endian 32-bit word whose four bytes are read as signed
    values, each shifted to its place, summed in 32 bits."""
    return (w - ((w & 0x80808080) << 1)) & M32


def mix(a, b, c):
    """lookup2's mix; (x ^ SIGN) - SIGN is x as a signed number, so that
    >> copies the sign bit."""
    for sa, sb, sc in MIX_SHIFTS:
        a = (a - b - c) & M32
        a ^= (((c ^ SIGN) - SIGN) >> sa) & M32
        b = (b - c - a) & M32
        b ^= (a << sb) & M32
        c = (c - a - b) & M32
        c ^= (((b ^ SIGN) - SIGN) >> sc) & M32
    return a, b, c


def word_hash(key, table_size):
    """words/word_hash.cc's wordHashOfLength: lookup2 over signed bytes."""
    a = b = 0x9E3779B9
    c = 0
    n = len(key)
    p = 0
    while n - p >= 12:
        w = int.from_bytes(key[p:p + 12], "little")
        a = (a + group(w & M32)) & M32
        b = (b + group((w >> 32) & M32)) & M32
        c = (c + group(w >> 64)) & M32
        a, b, c = mix(a, b, c)
        p += 12
    # The last 0 to 11 bytes, zero-padded: a, b, then c one place up.
    w = int.from_bytes(key[p:], "little")
    a = (a + group(w & M32)) & M32
    b = (b + group((w >> 32) & M32)) & M32
    c = (c + n + (group(w >> 64) << 8)) & M32
    return mix(a, b, c)[2] & (table_size - 1)


def index_size(count):
    size = 1
    while size < count + count // 2 + 2:
        size *= 2
    return size


def lay_out(records, unknown):
    """The file's bytes for (word bytes, flags, IDF thousandths) records:
    each word in the slot the lookup's probe walk finds it in, the first
    record of a word kept."""
    size = index_size(len(records))
    mask = size - 1
    slots = [None] * size
    text = bytearray()
    used = 0
    for word, flags, value in records:
        slot = word_hash(word, HASH_RANGE) & mask
        while slots[slot] is not None and slots[slot][0] != word:
            slot = (slot + 1) & mask
        if slots[slot] is not None:
            continue
        slots[slot] = (word, len(text), flags, value)
        text += word
        used += 1
    free = SLOT.pack(0, 0, 0, 0)
    index = b"".join(free if s is None else SLOT.pack(s[1], len(s[0]), s[2], s[3])
                     for s in slots)
    body = index + text
    # The checksum covers the whole file, its own field taken as zero.
    unsealed = HEADER.pack(MAGIC, VERSION, used, size, len(text), unknown, 0) + body
    header = HEADER.pack(MAGIC, VERSION, used, size, len(text), unknown, lane_checksum(unsealed))
    return header + body


def english_stop_words(path):
    """The STOP_WORDS literal of jieba's keyword extractor, read without
    importing jieba (the build's Python may not have it installed)."""
    tree = ast.parse(open(path, encoding="utf-8").read())
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and any(
                isinstance(t, ast.Name) and t.id == "STOP_WORDS" for t in node.targets):
            return {n.value for n in ast.walk(node.value)
                    if isinstance(n, ast.Constant) and isinstance(n.value, str)}
    return set()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jieba-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    idf = {}
    skipped = 0
    with open(os.path.join(args.jieba_dir, "analyse", "idf.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) != 2:
                continue
            word = gbk(parts[0])
            if word is None:
                skipped += 1
                continue
            idf.setdefault(word, float(parts[1]))
    if not idf:
        sys.exit("build_idf: no IDF entries in " + args.jieba_dir)
    values = sorted(idf.values())
    median = milli(values[len(values) // 2])

    stop = set()
    with open(os.path.join(args.jieba_dir, "dict.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[2][0] in FUNCTION_TAG_LEADS:
                word = gbk(parts[0])
                if word is not None:
                    stop.add(word)
    for word in english_stop_words(os.path.join(args.jieba_dir, "analyse", "tfidf.py")):
        stop.add(word.encode("ascii"))

    words = sorted(set(idf) | stop)
    table = lay_out([(word, STOP_FLAG if word in stop else 0,
                      milli(idf[word]) if word in idf else median) for word in words], median)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    # Written beside and renamed over: a process may map the old file.
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(table)
    os.replace(tmp, args.out)
    print("build_idf: %d words (%d function words), %d left out, median IDF %.3f"
          % (len(words), len(stop), skipped, median / 1000.0))


if __name__ == "__main__":
    main()
