"""What the Python tests share: the command to compare with, the samples,
and documents cut from them."""

import os
import random
import subprocess

CLI = os.environ.get("VELMORA_TEST_CLI", "velmora")
SAMPLES = os.environ.get("VELMORA_TEST_SAMPLES", "samples")
SOURCE = os.environ.get("VELMORA_TEST_SOURCE", "python")
NAMES = ("news", "tea", "report", "transit")
TIMEOUT = 120


def sample(name, encoding="utf8"):
    with open(os.path.join(SAMPLES, encoding, name + ".txt"), "rb") as f:
        return f.read()


def sample_path(name, encoding="utf8"):
    return os.path.join(SAMPLES, encoding, name + ".txt")


def cli(*args, data=None, env=None):
    """(stdout bytes, stderr str, exit status) of `velmora ARGS`."""
    r = subprocess.run(
        [CLI, *args],
        input=data,
        capture_output=True,
        timeout=TIMEOUT,
        env=env,
    )
    return r.stdout, r.stderr.decode("utf-8", "replace"), r.returncode


def cut_documents(count, seed=7):
    """`count` documents cut from the samples at random places: whole
    sentences and pieces of them, some with a conclusion section, a few with
    characters GBK cannot hold and line breaks of both kinds."""
    rng = random.Random(seed)
    texts = [sample(n).decode("utf-8") for n in NAMES]
    docs = []
    for i in range(count):
        t = rng.choice(texts)
        start = rng.randrange(len(t))
        doc = t[start : start + rng.randrange(40, 2500)]
        if i % 9 == 0:
            doc = "😀" + doc + "€"
        if i % 13 == 0:
            doc = doc.replace("\n", "\r\n")
        docs.append(doc)
    return docs
