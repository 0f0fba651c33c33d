"""Batches on Dask: summaries computed in the worker processes.

Each worker process starts its own engine on first use, so a cluster of N
single-threaded worker processes summarizes N documents at a time (threads
inside one worker share its one engine and wait for each other).

    from velmora.dask import summarize_bag, summarize_jsonl
    summaries = summarize_bag(bag_of_texts, sentences=3).compute()
    summarize_jsonl(["a.jsonl", "b.jsonl"], "out.jsonl", scheduler=client)

See docs/scale-out.md.
"""

import io
import os

import dask
import dask.bag

from . import Summarizer, _jsonl

DEFAULT_PARTITION_BYTES = 1 << 20


def _summarize_items(items, options):
    summarizer = Summarizer(**options)
    return [summarizer.summarize(item) for item in items]


def summarize_bag(bag, **options):
    """A bag of the summaries of `bag`'s items (str, or GBK bytes), item for
    item; `options` are those of velmora.summarize (checked here, on the
    client, before anything runs)."""
    Summarizer(**options)
    return bag.map_partitions(_summarize_items, options)


def _summarize_block(path, start, end, first_line, options):
    """(result text, lines, failed lines) of the JSONL lines in bytes
    [start, end) of `path`, the first being line `first_line`."""
    summarizer = Summarizer(**options)
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read(end - start)
    out = []
    failed = 0
    for number, line in _jsonl.split_lines(data.split(b"\n"), first_line):
        result, ok = _jsonl.result_line(summarizer, line, "%s:%d" % (path, number))
        failed += not ok
        out.append(result)
    return "".join(out), len(out), failed


def _failed_file(path, why):
    return _jsonl.failure(os.fspath(path), why), 1, 1


def _plan(path, partition_bytes, options):
    """Tasks for one shard: byte ranges that end at line ends."""
    try:
        f = open(path, "rb")
    except OSError as e:
        return [dask.delayed(_failed_file)(path, os.strerror(e.errno) if e.errno else str(e))]
    tasks = []
    with f:
        start, line = 0, 1
        carry = b""
        while True:
            block = f.read(partition_bytes)
            data = carry + block
            cut = data.rfind(b"\n") + 1 if block else len(data)
            if cut > 0:
                end = start + cut
                tasks.append(
                    dask.delayed(_summarize_block, pure=True)(
                        os.fspath(path), start, end, line, options
                    )
                )
                line += data.count(b"\n", 0, cut)
                start = end
            carry = data[cut:]
            if not block:
                break
    return tasks


def _client_of(scheduler):
    """The distributed Client to use, or None for the local schedulers."""
    try:
        import distributed
    except ImportError:
        return None
    if isinstance(scheduler, distributed.Client):
        return scheduler
    if isinstance(scheduler, str) and "://" in scheduler:
        return distributed.Client(scheduler, set_as_default=False)
    if scheduler is None:
        try:
            return distributed.default_client()
        except ValueError:
            return None
    return None


def _writer(output):
    if hasattr(output, "write"):
        binary = isinstance(output, (io.RawIOBase, io.BufferedIOBase)) or "b" in getattr(
            output, "mode", ""
        )
        return (_BytesWriter(output) if binary else output), None
    f = open(output, "w", encoding="utf-8", newline="\n")
    return f, f


class _BytesWriter:
    def __init__(self, stream):
        self.stream = stream

    def write(self, text):
        self.stream.write(text.encode("utf-8"))


def summarize_jsonl(paths, output, scheduler=None, partition_bytes=DEFAULT_PARTITION_BYTES,
                    timeout=None, **options):
    """Summarizes JSONL shards as `velmora summarize --jsonl` does, each
    block of lines in a worker, and writes the result lines to `output` (a
    path or a file object) in input order: shard by shard, line by line.

    Workers read the shards themselves, so every worker must see them at
    the same path. `scheduler`: a distributed.Client, a scheduler address
    ("tcp://host:8786"), a local scheduler name ("processes", "threads",
    "sync"), or None for the current client or Dask's default. With a
    client, `timeout` bounds the wait for each block, in seconds. Returns
    {"documents": lines written, "errors": lines that failed}.
    """
    Summarizer(**options)
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    if not isinstance(partition_bytes, int) or partition_bytes < 1:
        raise ValueError("partition_bytes must be a positive int")
    tasks = [t for p in paths for t in _plan(p, partition_bytes, options)]
    client = _client_of(scheduler)
    stream, owned = _writer(output)
    documents = errors = 0
    try:
        if client is not None:
            futures = client.compute(tasks)
            for future in futures:
                text, lines, failed = future.result(timeout)
                future.release()
                stream.write(text)
                documents += lines
                errors += failed
            if client is not scheduler and isinstance(scheduler, str):
                client.close()
        else:
            window = max(1, 4 * (os.cpu_count() or 1))
            for i in range(0, len(tasks), window):
                for text, lines, failed in dask.compute(*tasks[i : i + window],
                                                         scheduler=scheduler):
                    stream.write(text)
                    documents += lines
                    errors += failed
    finally:
        if owned is not None:
            owned.close()
    return {"documents": documents, "errors": errors}
