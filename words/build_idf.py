#!/usr/bin/env python3
"""Compiles jieba's IDF table and its function words into the keyword table.

Reads from a jieba installation:
  analyse/idf.txt     "word idf" lines: the inverse document frequencies
  dict.txt            "word freq tag" lines: words tagged as particles (u*),
                      prepositions (p), conjunctions (c), pronouns (r*),
                      adverbs (d*), interjections (e), modal particles (y)
                      and onomatopoeia (o) are function words
  analyse/tfidf.py    the English stop words of jieba's keyword extractor
and writes OUT, the binary table words/idf_table.h describes (GBK words,
sorted by their bytes, little-endian numbers):

  0   8   magic "VLMIDF1\\0"
  8   4   word count N
  12  4   bytes of word text T
  16  4   IDF of a word not in the table (the median), in thousandths
  20  4   0
  24  8N  records: text offset (4), length 1..63 (1), flags (1; 1 = function
          word), IDF in thousandths (2)
  24+8N T the words' bytes

Words GBK cannot hold and words over 63 bytes are left out; the counts are
printed. Runs on the build host (Python 3 only), so cross builds work the
same way.
"""
import argparse
import ast
import os
import struct
import sys

MAGIC = b"VLMIDF1\0"
MAX_WORD = 63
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
    records = bytearray()
    text = bytearray()
    for word in words:
        value = milli(idf[word]) if word in idf else median
        flags = STOP_FLAG if word in stop else 0
        records += struct.pack("<IBBH", len(text), len(word), flags, value)
        text += word
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    tmp = args.out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(MAGIC + struct.pack("<IIII", len(words), len(text), median, 0))
        f.write(records)
        f.write(text)
    os.replace(tmp, args.out)
    print("build_idf: %d words (%d function words), %d left out, median IDF %.3f"
          % (len(words), len(stop), skipped, median / 1000.0))


if __name__ == "__main__":
    main()
