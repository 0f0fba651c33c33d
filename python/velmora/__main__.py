"""python3 -m velmora: the summarize command of `velmora`, in Python.

    python3 -m velmora [-n N | -p P] [--struct TEXT[:W]]... [--struct-file F]
                       [--capacity BYTES] [--encoding ENC] [--json | --jsonl]
                       [FILE|-]...

Input in UTF-8, GBK or GB18030 (auto: valid UTF-8 is UTF-8, anything else
GBK); output in UTF-8, as text, JSON or JSON Lines, as the command writes
them. Exit status: 0 every document summarized, 1 some document failed,
2 invalid command line, 3 the library or its dictionary did not load.
"""

import argparse
import os
import re
import sys
import warnings

from . import Summarizer, VelmoraError, _gbk, _jsonl

_WEIGHT = re.compile(r"[+-]?[0-9]+")


class _Usage(Exception):
    pass


def _struct_argument(value):
    text, colon, weight = value.rpartition(":")
    if colon and text and _WEIGHT.fullmatch(weight):
        return text, int(weight)
    return value, 1


def _struct_file(name):
    items = []
    try:
        with open(name, "rb") as f:
            body = f.read()
    except OSError as e:
        raise _Usage("cannot read struct file %s: %s" % (name, e.strerror))
    for number, line in enumerate(_decode(body, "auto", name).split("\n"), 1):
        line = line.rstrip("\r")
        if not line.strip():
            continue
        text, tab, weight = line.partition("\t")
        if tab and not _WEIGHT.fullmatch(weight):
            raise _Usage("%s:%d: invalid weight '%s'" % (name, number, weight))
        items.append((text, int(weight) if tab else 1))
    return items


def _decode(raw, encoding, name):
    """str of a document (GBK input stays bytes)."""
    if encoding == "auto":
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            encoding = "gbk"
    if encoding == "gbk":
        _gbk.check(raw, name)
        return raw
    try:
        return raw.decode(encoding)
    except UnicodeDecodeError as e:
        raise ValueError("not valid %s (bad byte at offset %d)" % (encoding.upper(), e.start))


def _parser():
    p = argparse.ArgumentParser(prog="python3 -m velmora", description=__doc__.split("\n")[0])
    # One setting, as in the command: the last of -n and -p counts.
    p.add_argument("-n", "--sentences", dest="size", type=lambda v: ("sentences", int(v)),
                   default=("sentences", 5), help="1 to 20 (default 5)")
    p.add_argument("-p", "--percent", dest="size", type=lambda v: ("percent", int(v)),
                   help="1 to 100 percent of the sentences")
    p.add_argument("--struct", action="append", default=[], metavar="TEXT[:W]")
    p.add_argument("--struct-file", action="append", default=[], metavar="FILE")
    p.add_argument("--capacity", type=int, default=32768, help="summary buffer in GBK bytes")
    p.add_argument("--encoding", default="auto", choices=["auto", "utf-8", "gbk", "gb18030"])
    form = p.add_mutually_exclusive_group()
    form.add_argument("--json", action="store_true", help="one JSON object per document")
    form.add_argument("--jsonl", action="store_true", help="JSON Lines in and out")
    p.add_argument("inputs", nargs="*", metavar="FILE")
    return p


def _read(name):
    if name == "-":
        return sys.stdin.buffer.read()
    with open(name, "rb") as f:
        return f.read()


def _note(name, message):
    sys.stderr.write("velmora: %s: %s\n" % (name, message))


def _summarize_file(summarizer, name, args, out, headers):
    try:
        raw = _read(name)
    except OSError as e:
        raise ValueError("cannot read: %s" % e.strerror)
    text = _decode(raw, args.encoding, name)
    replaced = 0
    if isinstance(text, str):
        if text.find("\0") >= 0:
            raise ValueError("not a text file (NUL character; UTF-16 input is not supported)")
        text, replaced = _gbk.encode(text)
    if replaced:
        _note(name, '%d characters that GBK cannot hold were replaced by "〓"' % replaced)
    if args.json:
        out.write(_jsonl.summary_line('{"file":' + _jsonl.write_string(name), summarizer, text,
                                      replaced=replaced))
        return
    summary = summarizer.summarize_gbk(text)[0]
    if headers:
        # A blank line between blocks, as `tail` does.
        out.write("%s==> %s <==\n" % ("" if headers == 1 else "\n", name))
    out.write(_gbk.decode(summary) + "\n")
    if not summary:
        _note(name, "empty summary (no conclusion section, and no sentence of 41 to 1023 GBK "
                    "bytes ending in the document's full stop)")


def _summarize_lines(summarizer, name, out):
    """Result lines of a JSONL input, written as each is done (so the
    command works as a filter); False when a line failed."""
    try:
        stream = sys.stdin.buffer if name == "-" else open(name, "rb")
    except OSError as e:
        out.write(_jsonl.failure(name, e.strerror or str(e)))
        return False
    ok = True
    with stream if name != "-" else open(os.devnull, "rb"):
        for number, line in _jsonl.split_lines(stream):
            result, done = _jsonl.result_line(summarizer, line, "%s:%d" % (name, number))
            out.write(result)
            out.flush()
            ok = ok and done
    return ok


def main(argv=None):
    args = _parser().parse_args(argv)
    out = open(sys.stdout.fileno(), "w", encoding="utf-8", newline="\n", closefd=False)
    try:
        structs = [_struct_argument(s) for s in args.struct]
        for name in args.struct_file:
            structs += _struct_file(name)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            summarizer = Summarizer(**dict([args.size]), struct=structs, capacity=args.capacity)
    except (_Usage, ValueError, TypeError) as e:
        sys.stderr.write("velmora: %s\n" % e)
        return 2
    inputs = args.inputs or ["-"]
    failed = False
    try:
        for block, name in enumerate(inputs, 1):
            if args.jsonl:
                failed = not _summarize_lines(summarizer, name, out) or failed
                continue
            try:
                _summarize_file(summarizer, name, args, out, block if len(inputs) > 1 else 0)
            except ValueError as e:
                _note(name, str(e))
                if args.json:
                    out.write('{"file":%s,"error":%s%s}\n' % (_jsonl.write_string(name),
                                                             _jsonl.write_string(str(e)),
                                                             _jsonl.VERSION_FIELD))
                failed = True
    except VelmoraError as e:
        sys.stderr.write("velmora: %s\n" % e)
        return 3
    finally:
        out.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
