#!/usr/bin/env python3
"""Compiles jieba's dictionary and HMM tables into NLPE's binary dictionary.

Reads dict.txt (UTF-8 "word freq tag" lines), finalseg/prob_{start,trans,emit}.py
and the part-of-speech HMM posseg/{prob_start,prob_trans,prob_emit,char_state_tab}.py
from a jieba installation, and OpenCC's character and phrase tables (dumped with
opencc_dict), converts the words to GBK and writes:

  OUT_DIR/nlpe.dict            the binary dictionary (layout: dictionary.h)
  OUT_DIR/LICENSE.jieba.txt    jieba's licence notice, copied from COPYRIGHT
  TABLE                        C++ table GBK index -> Unicode, for nlpe-cut (gbk_utf8.cc)

Words GBK cannot hold, and words with characters that never occur inside a
run of Chinese characters (letters, digits, symbols), are left out; the
counts are printed. Runs on the build host (Python 3 only, no C++ tools), so
cross builds work the same way.
"""
import argparse
import ast
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache written into the source tree
from file_checksum import lane_checksum  # noqa: E402

MAGIC = b"NLPEDICT"
VERSION = 4
HEADER_SIZE = 64
CHAR_COUNT = 126 * 191  # lead 0x81..0xFE x trail 0x40..0xFE
NON_WORD = 1.0  # log probability marker for nodes that end no word
SCANNED_CHILDREN = 4  # kScannedChildren in dictionary.h
SLOTS_PER_BUCKET = 4
OVERFLOWED = 0x80000000
MASK32 = 0xFFFFFFFF
REGIONAL_LOG_FREQ = math.log(100)  # a regional phrase whose mainland form jieba lacks
HMM_MISSING = -1.0e30  # jieba's MIN_FLOAT, made to fit a float
TAG_SIZE = 8  # a tag name and its NUL (NLPE_Token.tag)
POS_STATES = "BMES"  # the position letters of the part-of-speech HMM's states, by number
POS_LISTED = 0x8000  # an emission of a state the character's state list names
POS_MISSING = -3.14e100  # posseg's MIN_FLOAT: an emission the model lacks


# OpenCC tables read: characters, variants, and the Taiwan and Hong Kong
# phrasings (keyed by the regional form).
OPENCC_TABLES = ("TSCharacters", "STCharacters", "TWPhrasesRev", "TWVariantsRevPhrases",
                 "HKVariantsRevPhrases")


def char_index(lead, trail):
    return (lead - 0x81) * 191 + (trail - 0x40)


def chinese_index(ch):
    """GBK index of `ch` if NLPE treats it as a Chinese character, else None.

    Must agree with classifyPair() in gbk.h (kClassChinese): a double-byte
    character whose lead byte is outside the symbol rows 0xA1..0xA9, plus the
    two circle zeros U+25CB and U+3007 used in Chinese numerals.
    """
    try:
        b = ch.encode("gbk")
    except UnicodeEncodeError:
        return None
    if len(b) != 2:
        return None
    if 0xA1 <= b[0] <= 0xA9 and b not in (b"\xa1\xf0", b"\xa9\x96"):
        return None
    return char_index(b[0], b[1])


def encode_word(word):
    """Tuple of GBK indexes, 'gbk' if GBK cannot hold the word, 'class' if it
    contains characters that are not Chinese characters."""
    try:
        word.encode("gbk")
    except UnicodeEncodeError:
        return "gbk"
    codes = []
    for ch in word:
        idx = chinese_index(ch)
        if idx is None:
            return "class"
        codes.append(idx)
    return tuple(codes)


def read_python_table(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return ast.literal_eval(text[text.index("P=") + 2:].strip())


def check_tag(tag, where):
    if not (0 < len(tag) < TAG_SIZE and tag.isascii() and tag.isalpha()):
        sys.exit("build_dict.py: %s: tag %r is not 1 to %d ASCII letters" % (where, tag, TAG_SIZE - 1))


def build_trie(words):
    """words: {codes: logp}. Returns (root table, node list, word nodes) where
    every node is (first_child, child_count, code, logp), the children of a
    node are contiguous, sorted, and placed after their parent, and word
    nodes maps each word to the index of its last character's node."""
    trie = {}
    for codes, logp in words.items():
        node = trie
        for c in codes:
            node = node.setdefault(c, {})
        node[None] = logp
    nodes = [(0, 0, 0, NON_WORD)]  # node 0: the root, never referenced
    root = [0] * CHAR_COUNT
    word_nodes = {}
    # Breadth-first: a node's children are appended as one block.
    queue = []
    first = sorted(k for k in trie if k is not None)
    base = len(nodes)
    for i, c in enumerate(first):
        nodes.append(None)
        root[c] = base + i
        queue.append((base + i, c, trie[c], (c,)))
    head = 0
    while head < len(queue):
        index, code, sub, path = queue[head]
        head += 1
        kids = sorted(k for k in sub if k is not None)
        child_base = len(nodes)
        for i, c in enumerate(kids):
            nodes.append(None)
            queue.append((child_base + i, c, sub[c], path + (c,)))
        nodes[index] = (child_base if kids else 0, len(kids), code, sub.get(None, NON_WORD))
        if None in sub:
            word_nodes[path] = index
    return root, nodes, word_nodes


def child_hash(first_child, code, mask):
    """childHash of dictionary.h."""
    h = ((first_child * 0x9E3779B1) & MASK32) ^ ((code * 0x85EBCA77) & MASK32)
    return (h ^ (h >> 15)) & mask


def index_children(root, nodes):
    """The rootNodes table and the child index of a trie, exactly as
    indexChildren() in dictionary.cc builds them: (root node list, bucket
    count, bucket bytes)."""
    empty = (0, 0, 0, NON_WORD)
    root_nodes = [nodes[r] if r else empty for r in root]
    indexed = [False] * len(nodes)
    for r in root:
        if r:
            indexed[r] = True
    entries = 0
    for i, (first, count, code, logp) in enumerate(nodes):
        if count > SCANNED_CHILDREN:
            indexed[i] = True
        if indexed[i]:
            entries += count
    buckets = 1
    while buckets * SLOTS_PER_BUCKET < 2 * entries:
        buckets <<= 1
    mask = buckets - 1
    # Per bucket: four (parentFirst, code, childCount, firstChild, logp) slots.
    parent = [[0] * SLOTS_PER_BUCKET for _ in range(buckets)]
    slots = [[None] * SLOTS_PER_BUCKET for _ in range(buckets)]
    for i, (first, count, code, logp) in enumerate(nodes):
        if not indexed[i]:
            continue
        for c in range(first, first + count):
            child = nodes[c]
            h = child_hash(first, child[2], mask)
            while True:
                keys = parent[h]
                k = 0
                while k < SLOTS_PER_BUCKET and (keys[k] & ~OVERFLOWED) != 0:
                    k += 1
                if k < SLOTS_PER_BUCKET:
                    keys[k] |= first
                    slots[h][k] = child
                    break
                keys[0] |= OVERFLOWED
                h = (h + 1) & mask
    out = bytearray(64 * buckets)
    for b in range(buckets):
        base = 64 * b
        struct.pack_into("<4I", out, base, *parent[b])
        for k, slot in enumerate(slots[b]):
            if slot is None:
                continue
            first, count, code, logp = slot
            struct.pack_into("<H", out, base + 16 + 2 * k, code)
            struct.pack_into("<H", out, base + 24 + 2 * k, count)
            struct.pack_into("<I", out, base + 32 + 4 * k, first)
            struct.pack_into("<f", out, base + 48 + 4 * k, logp)
    return root_nodes, buckets, out


def nodes_bytes(nodes):
    out = bytearray(12 * len(nodes))
    for i, (first, count, code, logp) in enumerate(nodes):
        struct.pack_into("<IHHf", out, 12 * i, first, count, code, logp)
    return out


def pad64(body):
    """Pads the file (header included) to the next multiple of 64 bytes."""
    body += b"\0" * (-(HEADER_SIZE + len(body)) % 64)


def append_trie(body, root, nodes):
    """Appends a trie's root table, nodes, root nodes and child index, each
    section 64-byte aligned. Returns the bucket count."""
    root_nodes, buckets, index = index_children(root, nodes)
    for section in (struct.pack("<%dI" % len(root), *root), nodes_bytes(nodes),
                    nodes_bytes(root_nodes), index):
        pad64(body)
        body += section
    return buckets


def node_tag_bytes(node_count, word_nodes, word_tags, tag_ids):
    """One tag number per node: the tag of the word ending there, 0 for none."""
    out = bytearray(node_count)
    for codes, index in word_nodes.items():
        out[index] = tag_ids.get(word_tags.get(codes, ""), 0)
    return out


def pos_hmm_bytes(pos, tag_ids):
    """The part-of-speech HMM section (layout: dictionary.h), states numbered
    in Python's order of their (position, tag) pairs, which decides ties as
    posseg's viterbi does."""
    start_p, trans_p, emit_p, char_states = pos
    states = sorted(trans_p)
    number = {s: i for i, s in enumerate(states)}
    state_count = len(states)
    preds = [[] for _ in states]
    for a, row in trans_p.items():
        for b, p in row.items():
            preds[number[b]].append((number[a], p))
    for row in preds:
        row.sort()
    by_char = {}
    for s, row in emit_p.items():
        for ch, p in row.items():
            idx = chinese_index(ch)
            if idx is not None:
                by_char.setdefault(idx, {})[number[s]] = [p, 0]
    for ch, listed in char_states.items():
        idx = chinese_index(ch)
        if idx is None:
            continue
        row = by_char.setdefault(idx, {})
        for s in listed:
            row.setdefault(number[s], [POS_MISSING, 0])[1] = POS_LISTED
    emit_first, emit_state, emit_logp = [0], [], []
    for idx in range(CHAR_COUNT):
        for n, (p, listed) in sorted(by_char.get(idx, {}).items()):
            emit_state.append(n | listed)
            emit_logp.append(p)
        emit_first.append(len(emit_state))
    trans_count = sum(len(r) for r in preds)
    pred_first = [0]
    for row in preds:
        pred_first.append(pred_first[-1] + len(row))
    body = bytearray(struct.pack("<III", state_count, trans_count, len(emit_state)))
    body += b"\0" * (64 - len(body))
    sections = [
        bytes(tag_ids[t] for _, t in states),
        bytes(POS_STATES.index(p) for p, _ in states),
        struct.pack("<%dd" % state_count, *(start_p.get(s, POS_MISSING) for s in states)),
        struct.pack("<%dI" % (state_count + 1), *pred_first),
        struct.pack("<%dH" % trans_count, *(a for r in preds for a, _ in r)),
        struct.pack("<%dd" % trans_count, *(p for r in preds for _, p in r)),
        struct.pack("<%dI" % (CHAR_COUNT + 1), *emit_first),
        struct.pack("<%dH" % len(emit_state), *emit_state),
        struct.pack("<%dd" % len(emit_logp), *emit_logp),
    ]
    for section in sections:
        body += b"\0" * (-len(body) % 64)
        body += section
    return body


def write_dictionary(path, root, nodes, total, hmm, fold, regional_trie, tags):
    body = bytearray()
    main_buckets = append_trie(body, root, nodes)
    start, trans, emit = hmm
    pad64(body)
    body += struct.pack("<4f", *start)
    body += struct.pack("<16f", *trans)
    pad64(body)
    # Emissions interleaved by character: one character's four share a line.
    body += struct.pack("<%df" % (4 * CHAR_COUNT),
                        *(emit[s][i] for i in range(CHAR_COUNT) for s in range(4)))
    pad64(body)
    body += struct.pack("<%dH" % len(fold), *fold)
    regional_buckets = append_trie(body, *regional_trie[:2])
    tag_names, main_tags, regional_tags, pos = tags
    pad64(body)
    for name in tag_names:
        body += name.encode("ascii").ljust(TAG_SIZE, b"\0")
    for section in (main_tags, regional_tags, pos):
        pad64(body)
        body += section
    def header(sum_):
        h = struct.pack(
            "<8sIIIIIIdIIIII",
            MAGIC,
            VERSION,
            HEADER_SIZE,
            CHAR_COUNT,
            len(nodes),
            HEADER_SIZE + len(body),
            sum_,
            math.log(total),
            sum(1 for n in nodes if n[3] != NON_WORD),
            len(regional_trie[1]),
            main_buckets,
            regional_buckets,
            len(tag_names),
        )
        return h + b"\0" * (HEADER_SIZE - len(h))

    # The checksum covers the whole file, its own field taken as zero.
    header = header(lane_checksum(header(0) + body))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header)
        f.write(body)
    os.replace(tmp, path)


def load_pos_hmm(posseg):
    """posseg's model: start, transition and emission log probabilities and
    each character's state list, keyed by (position, tag) states."""
    return tuple(read_python_table(os.path.join(posseg, name + ".py"))
                 for name in ("prob_start", "prob_trans", "prob_emit", "char_state_tab"))


def load_hmm(finalseg):
    states = "BMES"
    start_p = read_python_table(os.path.join(finalseg, "prob_start.py"))
    trans_p = read_python_table(os.path.join(finalseg, "prob_trans.py"))
    emit_p = read_python_table(os.path.join(finalseg, "prob_emit.py"))

    def clamp(v):
        return max(v, HMM_MISSING)

    start = [clamp(start_p.get(s, HMM_MISSING)) for s in states]
    trans = [clamp(trans_p.get(a, {}).get(b, HMM_MISSING)) for a in states for b in states]
    emit = []
    for s in states:
        row = [HMM_MISSING] * CHAR_COUNT
        for ch, p in emit_p.get(s, {}).items():
            idx = chinese_index(ch)
            if idx is not None:
                row[idx] = clamp(p)
        emit.append(row)
    return start, trans, emit


def read_opencc(opencc_dict, data_dir, name, scratch):
    """{key: [values]} of OpenCC's table `name` (an .ocd2 file), dumped to
    text with opencc_dict."""
    out = os.path.join(scratch, name + ".txt")
    subprocess.run([opencc_dict, "-i", os.path.join(data_dir, name + ".ocd2"), "-o", out,
                    "-f", "ocd2", "-t", "text"], check=True, stdout=subprocess.DEVNULL)
    table = {}
    with open(out, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 2 and parts[0]:
                table[parts[0]] = parts[1].split(" ")
    return table


def build_fold(tables):
    """GBK index -> GBK index of the simplified form used for lookup.

    Traditional to simplified, one character for one, by OpenCC's character
    table. A character simplified text uses is kept: one the
    simplified-to-traditional table converts, and one whose first simplified
    reading is itself. One with several readings folds to the first; the
    words jieba writes with it are found through the regional trie. The
    regional variant tables are not used for characters: their forms (zhe,
    cai, ...) are ordinary simplified characters too."""
    chars = tables["TSCharacters"]
    simplified = tables["STCharacters"]
    fold = list(range(CHAR_COUNT))
    for ch, targets in chars.items():
        if len(ch) != 1 or ch in simplified or ch == targets[0] or len(targets[0]) != 1:
            continue
        src = chinese_index(ch)
        dst = chinese_index(targets[0])
        if src is not None and dst is not None:
            fold[src] = dst
    return fold


def fold_codes(codes, fold):
    return tuple(fold[c] for c in codes)


def add_folded_words(words, regional, fold, tags):
    """Makes jieba's words in traditional characters findable in folded
    text: each one's folded form goes into `regional` when `words` lacks
    it. The regional words are looked up only in runs that hold a folded
    character, so simplified text cuts exactly as before."""
    added = 0
    for codes, value in words.items():
        folded = fold_codes(codes, fold)
        if folded not in words and folded not in regional:
            regional[folded] = value
            if codes in tags:
                tags[folded] = tags[codes]
            added += 1
    return added


def add_regional_words(words, regional, tables, fold, tags):
    """Adds the Taiwan and Hong Kong phrasings OpenCC lists, folded, to
    `regional`, with the frequency and tag of their mainland equivalent (or
    REGIONAL_LOG_FREQ and no tag when the dictionary lacks it too)."""
    added = 0
    for name in ("TWPhrasesRev", "TWVariantsRevPhrases", "HKVariantsRevPhrases"):
        for phrase, mainland in sorted(tables[name].items()):
            codes = encode_word(phrase)
            if isinstance(codes, str) or len(codes) < 2:
                continue
            folded = fold_codes(codes, fold)
            if folded in words or folded in regional:
                continue
            value = None
            for m in mainland:
                known = encode_word(m)
                if not isinstance(known, str):
                    value = words.get(fold_codes(known, fold))
                if value is not None:
                    if fold_codes(known, fold) in tags:
                        tags[folded] = tags[fold_codes(known, fold)]
                    break
            regional[folded] = value if value is not None else REGIONAL_LOG_FREQ
            added += 1
    return added


def write_table(path):
    """GBK index -> Unicode code point (0: not a GBK character)."""
    values = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            try:
                s = bytes((lead, trail)).decode("gbk")
                values.append(ord(s) if len(s) == 1 else 0)
            except UnicodeDecodeError:
                values.append(0)
    lines = ["// Generated by build_dict.py from Python's gbk codec. Do not edit."]
    lines.append("// GBK index (lead - 0x81) * 191 + (trail - 0x40) -> Unicode code point.")
    lines.append("static const unsigned short kGbkToUnicode[%d] = {" % len(values))
    for i in range(0, len(values), 12):
        lines.append("    " + ", ".join("0x%04X" % v for v in values[i : i + 12]) + ",")
    lines.append("};")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--jieba-dir", required=True, help="folder holding dict.txt and finalseg/")
    ap.add_argument("--copyright", required=True, help="jieba's licence notice to copy")
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--table", help="write the GBK->Unicode C++ table here")
    ap.add_argument("--opencc-dict", required=True, help="OpenCC's opencc_dict program")
    ap.add_argument("--opencc-data", required=True, help="folder holding OpenCC's .ocd2 tables")
    a = ap.parse_args()

    tables = {}
    with tempfile.TemporaryDirectory() as scratch:
        for name in OPENCC_TABLES:
            tables[name] = read_opencc(a.opencc_dict, a.opencc_data, name, scratch)
    fold = build_fold(tables)

    words = {}
    word_tags = {}  # by codes; folded forms too, for the regional trie
    total = 0
    skipped_gbk = skipped_class = 0
    with open(os.path.join(a.jieba_dir, "dict.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            word, freq = parts[0], int(parts[1])
            total += freq
            codes = encode_word(word)
            if codes == "gbk":
                skipped_gbk += 1
                continue
            if codes == "class":
                skipped_class += 1
                continue
            words[codes] = math.log(freq) if freq > 0 else None
            if len(parts) > 2:
                check_tag(parts[2], "dict.txt")
                word_tags[codes] = parts[2]
    regional = {}
    regional_tags = dict(word_tags)  # the regional words take their source's tag
    folded_words = add_folded_words(words, regional, fold, regional_tags)
    regional_words = add_regional_words(words, regional, tables, fold, regional_tags)
    log_total = math.log(total)
    words = {k: (v - log_total if v is not None else NON_WORD) for k, v in words.items()}
    regional = {k: (v - log_total if v is not None else NON_WORD) for k, v in regional.items()}

    root, nodes, word_nodes = build_trie(words)
    regional_trie = build_trie(regional)
    hmm = load_hmm(os.path.join(a.jieba_dir, "finalseg"))
    pos = load_pos_hmm(os.path.join(a.jieba_dir, "posseg"))
    pos_tags = set(t for _, t in pos[1])
    for t in pos_tags:
        check_tag(t, "posseg")
    # Tag 0 is none; the rest in order.
    tag_names = [""] + sorted(set(word_tags.values()) | pos_tags)
    if len(tag_names) > 256:
        sys.exit("build_dict.py: %d tags do not fit a byte" % len(tag_names))
    tag_ids = {t: i for i, t in enumerate(tag_names)}
    tags = (tag_names, node_tag_bytes(len(nodes), word_nodes, word_tags, tag_ids),
            node_tag_bytes(len(regional_trie[1]), regional_trie[2], regional_tags, tag_ids),
            pos_hmm_bytes(pos, tag_ids))
    os.makedirs(a.out_dir, exist_ok=True)
    write_dictionary(os.path.join(a.out_dir, "nlpe.dict"), root, nodes, total, hmm, fold,
                     regional_trie, tags)
    shutil.copyfile(a.copyright, os.path.join(a.out_dir, "LICENSE.jieba.txt"))
    if a.table:
        write_table(a.table)
    print(
        "nlpe dictionary: %d words, %d trie nodes (regional: %d words); left out %d words GBK cannot hold "
        "and %d words with non-Chinese characters; added %d folded forms of jieba's "
        "traditional words and %d Taiwan and Hong Kong phrasings; %d characters fold; "
        "%d part-of-speech tags"
        % (len(words), len(nodes), len(regional), skipped_gbk, skipped_class, folded_words, regional_words,
           sum(1 for i, f in enumerate(fold) if i != f), len(tag_names) - 1)
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
