"""The library's report against the independent model, document by document.

Usage: check_report.py BIN_DIR GBK_LINES [DOCUMENTS] [SEED]

BIN_DIR holds libVelmora, libNLPE and the dictionary folder `system`;
GBK_LINES is GBK text, one paragraph a line (or a folder: its .txt files, in
name order). Documents are runs of its lines,
joined by line breaks of several kinds, chosen by a seeded generator, so a run
is the same every time. Every document is summarized by the library, with its
report, and by the model; their paths, summaries, sentences (offsets, scores,
picks, copies) and top words must be equal, scores and spreads to the bit.
Prints the figures and exits 1 on any difference.
"""

import ctypes
import os
import random
import sys

sys.dont_write_bytecode = True  # nothing is written beside the sources
_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, _HERE)
# The velmora package in the source tree, for its ctypes declarations.
sys.path.insert(1, os.path.join(_HERE, os.pardir, os.pardir, "python"))
import summary_model  # noqa: E402
import velmora_report  # noqa: E402


def library(bin_dir, stem):
    for name in ("lib%s.so" % stem, "%s.dll" % stem):
        if os.path.exists(os.path.join(bin_dir, name)):
            return os.path.join(bin_dir, name)
    raise SystemExit("no %s library in %s" % (stem, bin_dir))


def documents(lines, count, rng):
    breaks = [b"\r\n", b"\n", b"", b"\r", b"\n\n"]
    for _ in range(count):
        first = rng.randrange(len(lines))
        run = lines[first:first + rng.randint(1, 12)]
        brk = rng.choice(breaks)
        doc = brk.join(run) + (brk if rng.random() < 0.5 else b"")
        kind = rng.random()
        if kind < 0.1:  # a conclusion heading near the end, or anywhere
            heading = rng.choice(summary_model.HEADINGS + summary_model.LEADS)
            at = max(0, len(doc) - rng.randint(0, 1500))
            doc = doc[:at] + heading + doc[at:]
        elif kind < 0.2:  # another full-stop style
            doc = doc.replace("。".encode("gbk"), rng.choice(["．".encode("gbk"), b"."]))
        elif kind < 0.4:  # pieces the splitting rules treat apart, after full stops
            pieces = [s.encode("gbk") for s in ["言", "”", "！", "？", "\t", " . ", "　"]]
            stop = "。".encode("gbk")
            parts = doc.split(stop)
            doc = b"".join(part + (stop + rng.choice(pieces) if rng.random() < 0.3 else stop)
                           for part in parts[:-1]) + parts[-1]
        capacity = rng.choice([80, 200, 600, 2000, 8192, 65536])
        if rng.random() < 0.2:
            yield doc, capacity, rng.randint(0, 100), True
        else:
            yield doc, capacity, rng.randint(0, 8), False


def expected_report(model, doc):
    words = lambda ws: [(w.word, len(w.word), w.count, w.spread) for w in ws]
    if model.path == "conclusion":
        return {"path": velmora_report.PATH_CONCLUSION, "extract": model.extract,
                "sentences": [], "countWords": [], "spreadWords": []}
    return {"path": velmora_report.PATH_SENTENCES, "extract": (0, 0),
            "sentences": [(s.start, s.end, s.score, s.picked, s.copied) for s in model.sentences],
            "countWords": words(model.count_words), "spreadWords": words(model.spread_words)}


def main():
    bin_dir, corpus = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    dictionary = os.path.join(bin_dir, "system")
    os.environ["VELMORA_DICT_DIR"] = dictionary
    lib = velmora_report.load(library(bin_dir, "Velmora"))
    segmenter = summary_model.Segmenter(library(bin_dir, "NLPE"), dictionary)
    assert lib.Velmora_Initialize() == 0

    files = [corpus]
    if os.path.isdir(corpus):
        files = [os.path.join(corpus, f) for f in sorted(os.listdir(corpus)) if f.endswith(".txt")]
    data = b"\n".join(open(f, "rb").read() for f in files)
    lines = [l.strip(b"\r") for l in data.split(b"\n") if l.strip()]
    rng = random.Random(seed)
    differences, paths, sentences, picks = 0, {}, 0, 0
    for i, (doc, capacity, size, percent) in enumerate(documents(lines, count, rng)):
        assert lib.Velmora_Begin() == 0
        result, summary, _, report = velmora_report.end_report(lib, doc, capacity, size, percent)
        model = summary_model.summarize(segmenter, doc, capacity, size, percent)
        want = expected_report(model, doc)
        got = None
        if report is not None:
            got = {key: report[key] for key in want}
        same = (result == len(model.summary) and summary == model.summary and got == want
                and report["textLength"] == len(doc)
                and report["size"] == ctypes.sizeof(velmora_report.Report))
        if not same:
            differences += 1
            if differences <= 5:
                print("document %d differs (capacity %d, size %d%s):" %
                      (i, capacity, size, " %" if percent else ""))
                for key in want:
                    if got is None or got[key] != want[key]:
                        print("  %s: library %r\n  %s: model   %r" %
                              (key, got and got[key], key, want[key]))
        paths[model.path] = paths.get(model.path, 0) + 1
        sentences += len(model.sentences)
        picks += sum(s.picked for s in model.sentences)
    lib.Velmora_ShutDown()
    print("%d documents (%s), %d sentences, %d picks compared: %d differences" %
          (count, ", ".join("%d %s" % (n, p) for p, n in sorted(paths.items())), sentences, picks,
           differences))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
