"""Batches on Dask: the velmora command run in the worker processes.

    from velmora.dask import summarize_bag, summarize_jsonl
    summaries = summarize_bag(bag_of_texts, sentences=3).compute()
    summarize_jsonl(["a.jsonl", "b.jsonl"], "out.jsonl", scheduler=client)

summarize_jsonl cuts each JSON Lines shard into blocks of whole lines and
pipes every block through `velmora summarize --jsonl` on a worker, naming it
with its shard and first line number, so the output is the command's own,
byte for byte, in input order. summarize_bag calls the library in each
worker process (one engine per process). See docs/scale-out.md.
"""

import io
import os
import stat
import subprocess
import tempfile
import uuid
import warnings
from typing import Any, BinaryIO, Dict, Iterable, List, Optional, TextIO, Tuple, Union

import dask
import dask.bag

from . import Summarizer, UserDictWarning, VelmoraError, VelmoraWarning, _command, _gbk

# Blocks of the shards: by default two for each worker thread, but no
# smaller than the least and no larger than the default. Each block starts a
# command, and its start-up (the engine, the first documents) costs about
# as much CPU as summarizing half a megabyte to a megabyte of records.
DEFAULT_PARTITION_BYTES = 8 << 20
LEAST_PARTITION_BYTES = 1 << 20

# The command's exit statuses that still mean every record got its line.
_RECORDS_WRITTEN = (0, 1)

PathLike = Union[str, bytes, "os.PathLike[str]"]


def _summarize_items(items, options):
    summarizer = Summarizer(**options)
    return [summarizer.summarize(item) for item in items]


def summarize_bag(bag: "dask.bag.Bag", **options: Any) -> "dask.bag.Bag":
    """A bag of the summaries of `bag`'s items (str, or GBK bytes), item for
    item; `options` are those of velmora.summarize (checked here, on the
    client, before anything runs)."""
    Summarizer(**options)
    return bag.map_partitions(_summarize_items, options)


def _command_arguments(options: Dict[str, Any]) -> List[str]:
    """The command's options for velmora.summarize's keyword arguments."""
    summarizer = Summarizer(**options)  # refuses what the library would refuse
    args = []
    if options.get("hmm") is not None:
        args.append("--hmm" if options["hmm"] else "--no-hmm")
    if options.get("percent") is not None:
        args.append("--percent=%d" % options["percent"])
    elif "sentences" in options:
        args.append("--sentences=%d" % options["sentences"])
    if "capacity" in options:
        args.append("--capacity=%d" % options["capacity"])
    if options.get("mode", "exact") != "exact":
        args.append("--mode=%s" % options["mode"])
    for data, weight in summarizer.structs:
        # The last ':' starts the weight, so a text may hold colons.
        args.append("--struct=%s:%d" % (_gbk.decode(data), weight))
    return args


class _Block:
    """Whole lines of a shard: a byte range of a file the workers can read,
    or the bytes themselves when the shard can be read only once."""

    def __init__(self, name: str, first_line: int, path=None, start=0, end=0, data=None):
        self.name = name
        self.first_line = first_line
        self.path = path
        self.start = start
        self.end = end
        self.data = data

    def read(self) -> bytes:
        if self.data is not None:
            return self.data
        with open(self.path, "rb") as f:
            f.seek(self.start)
            return f.read(self.end - self.start)


def _run(block: _Block, args: List[str], fail: Optional[str] = None) -> Tuple[bytes, int]:
    """(the command's output, its status) for one block."""
    command = [_command.find(), "summarize", "--jsonl", "--no-progress",
               "--stdin-name=" + block.name, "--first-line=%d" % block.first_line, *args]
    if fail is not None:
        command.append("--fail=" + fail)
    try:
        data = block.read()
    except OSError as e:
        raise VelmoraError("%s: cannot read: %s" % (block.name, e.strerror or e)) from None
    # Files, not pipes: the command flushes every result line, and reading
    # them from a pipe woke this process once a line (a third of the CPU time
    # the command itself took).
    with _scratch() as stdin, _scratch() as stdout, _scratch() as stderr:
        stdin.write(data)
        stdin.seek(0)
        del data
        returncode = subprocess.run(command, stdin=stdin, stdout=stdout, stderr=stderr).returncode
        if returncode < 0 and fail is None:
            # The command died on one of these records: each gets an error
            # line rather than the block taking the batch down.
            return _run(block, args, "the velmora command ended by signal %d" % -returncode)
        if returncode not in _RECORDS_WRITTEN:
            stderr.seek(0)
            raise VelmoraError("velmora summarize --jsonl failed with status %d on %s: %s"
                               % (returncode, block.name,
                                  stderr.read().decode("utf-8", "replace").strip()))
        stdout.seek(0)
        return stdout.read(), returncode


def _scratch() -> BinaryIO:
    """An unnamed file: in memory where the system has them, else a
    temporary file."""
    if hasattr(os, "memfd_create"):
        return open(os.memfd_create("velmora", os.MFD_CLOEXEC), "w+b")
    return tempfile.TemporaryFile()


def _summarize_block(block: _Block, args: List[str]) -> Tuple[bytes, int, int]:
    """(result lines, their count, failed ones), counted here on the worker,
    beside the other blocks, rather than one after another on the client."""
    lines = _run(block, args)[0]
    return (lines, *_count(lines))


def _blocks(path: PathLike, partition_bytes: int) -> List[_Block]:
    """Blocks of whole lines of one shard, read once, here; OSError when it
    cannot be opened. A regular file's blocks name byte ranges of its
    absolute path (resolved on the client); a FIFO's carry their bytes."""
    name = os.fsdecode(path)
    blocks = []
    with open(path, "rb") as f:
        regular = stat.S_ISREG(os.fstat(f.fileno()).st_mode)
        absolute = os.path.abspath(name)
        start, line = 0, 1
        carry = b""
        while True:
            chunk = f.read(partition_bytes)
            data = carry + chunk
            cut = data.rfind(b"\n") + 1 if chunk else len(data)
            if cut > 0:
                if regular:
                    blocks.append(_Block(name, line, path=absolute, start=start, end=start + cut))
                else:
                    blocks.append(_Block(name, line, data=data[:cut]))
                line += data.count(b"\n", 0, cut)
                start += cut
            carry = data[cut:]
            if not chunk:
                break
    return blocks


def _partition_bytes(paths, threads: int) -> int:
    """The default block size for these shards and worker threads."""
    total = 0
    for path in paths:
        try:
            st = os.stat(path)
        except OSError:
            continue  # fails when it is opened, with the command's message
        if stat.S_ISREG(st.st_mode):
            total += st.st_size
    per_block = -(-total // (2 * max(1, threads)))
    return min(DEFAULT_PARTITION_BYTES, max(LEAST_PARTITION_BYTES, per_block))


def _plan(paths, partition_bytes: int, args: List[str]) -> list:
    """For every block of every shard, (block, its delayed result); for a
    shard that cannot be opened, (None, the command's failure line)."""
    plan = []
    # Keys that sort in input order: Dask runs tasks that wait on nothing
    # in the order of their keys, so the blocks are done (and written) in
    # about the order they are read, not at random.
    batch = "velmora-block-" + uuid.uuid4().hex
    for path in paths:
        try:
            blocks = _blocks(path, partition_bytes)
        except OSError:
            plan.append((None, _unopened(os.fsdecode(path), args)))
            continue
        for block in blocks:
            key = "%s-%09d" % (batch, len(plan))
            plan.append((block, dask.delayed(_summarize_block)(block, args, dask_key_name=key)))
    return plan


def _user_dict_arguments(user_dict) -> List[str]:
    """--user-dict for each file, at its absolute path (the workers read them
    there), after the command read them once, here: a file it cannot use
    fails now, and each line it skips is a VelmoraWarning once, not once per
    block."""
    if user_dict is None:
        return []
    if isinstance(user_dict, (str, bytes, os.PathLike)):
        user_dict = [user_dict]
    args = ["--user-dict=" + os.path.abspath(os.fsdecode(path)) for path in user_dict]
    if not args:
        return args
    r = subprocess.run([_command.find(), "segment", "--no-progress", *args], input=b"",
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    messages = r.stderr.decode("utf-8", "replace").splitlines()
    if r.returncode != 0:
        raise VelmoraError("; ".join(m.replace("velmora: ", "", 1) for m in messages)
                           or "velmora segment failed with status %d" % r.returncode)
    for message in messages:
        # "velmora: warning: FILE:LINE: line skipped: REASON", said the way
        # velmora.load_userdict says it.
        where, skipped, reason = message.replace("velmora: warning: ", "", 1).partition(
            ": line skipped: ")
        if skipped:
            warnings.warn("%s: %s (line skipped)" % (where, reason), UserDictWarning, stacklevel=3)
        else:
            warnings.warn(where, VelmoraWarning, stacklevel=3)
    return args


def _unopened(name: str, args: List[str]) -> bytes:
    """The command's failure line for a shard it cannot open."""
    command = [_command.find(), "summarize", "--jsonl", "--no-progress", *args, "--", name]
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def _probe() -> str:
    """Runs on a worker: the command's version, or an exception saying why
    there is none."""
    command = _command.find()
    r = subprocess.run([command, "--version"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise VelmoraError("%s --version failed with status %d: %s"
                           % (command, r.returncode, r.stderr.decode("utf-8", "replace").strip()))
    return r.stdout.decode("utf-8", "replace").strip()


def _check_workers(client, timeout: Optional[float]) -> None:
    """Fails at once, with the cause, when a worker cannot import this
    package or run the command. (A task like any other, so a worker that
    just died is not waited for.)"""
    try:
        client.submit(_probe, pure=False).result(timeout)
    except Exception as e:
        raise VelmoraError(
            "a Dask worker cannot run the velmora command (%s: %s); install the velmora package "
            "where the workers run, or set VELMORA_COMMAND there" % (type(e).__name__, e)
        ) from None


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


def _lost(e: BaseException) -> bool:
    """Whether `e` says the block's workers kept dying."""
    try:
        from distributed import KilledWorker
    except ImportError:
        return False
    return isinstance(e, KilledWorker)


# The input bytes of the blocks whose results may wait on the client.
_AHEAD_BYTES = 256 << 20


class _Results:
    """The blocks' results in order, each fetched as soon as it is done
    rather than when its turn to be written comes: when block i is done, the
    client takes every done block of the next few at once (from several
    workers together), so that at the end only the last one is left to
    fetch, not a whole round of them one by one. Holds at most `ahead`
    results that wait for an earlier block: two a worker thread, fewer
    when their blocks are large."""

    def __init__(self, client, futures: list, threads: int, partition_bytes: int) -> None:
        self.client = client
        self.futures = futures
        self.fetched: Dict[int, Any] = {}
        self.ahead = max(1, min(2 * threads, _AHEAD_BYTES // partition_bytes))
        self.direct = client.direct_to_workers
        if self.direct is None:
            # A LocalCluster's workers run on this machine: take results
            # from them, not through the scheduler's copy.
            from distributed import LocalCluster

            self.direct = isinstance(getattr(client, "cluster", None), LocalCluster) or None

    def get(self, i: int, timeout: Optional[float]):
        """Block i's result; its exception if it failed; TimeoutError when
        it is not done within `timeout` seconds."""
        future = self.futures[i]
        if i not in self.fetched:
            future.exception(timeout)  # waits until it is done
            done = {j: f for j, f in enumerate(self.futures[i : i + self.ahead], i)
                    if j not in self.fetched and f.status == "finished"}
            if done:
                got = self.client.gather(done, errors="skip", direct=self.direct)
                for j, result in got.items():
                    if result is not None:
                        self.fetched[j] = result
                        self.futures[j].release()
        if i not in self.fetched:
            # Failed, or lost and run again: what Future.result says.
            try:
                self.fetched[i] = future.result(timeout)
            finally:
                future.release()
        return self.fetched.pop(i)


def _writer(output) -> Tuple[BinaryIO, Optional[BinaryIO]]:
    """(a binary stream for `output`, the file to close when it is ours)."""
    if hasattr(output, "write"):
        if isinstance(output, (io.RawIOBase, io.BufferedIOBase)) or "b" in getattr(
            output, "mode", ""
        ):
            return output, None
        return _TextWriter(output), None
    f = open(output, "wb")
    return f, f


class _TextWriter:
    def __init__(self, stream: TextIO) -> None:
        self.stream = stream

    def write(self, data: bytes) -> None:
        self.stream.write(data.decode("utf-8"))


def _count(lines: bytes) -> Tuple[int, int]:
    """(result lines, failed ones): a failure names its "source". Only the
    lines that hold the word are parsed: parsing every line cost the client
    more than a second for 200,000 lines."""
    import json

    failed = 0
    at = lines.find(b'"source"')
    while at >= 0:
        start = lines.rfind(b"\n", 0, at) + 1
        end = lines.find(b"\n", at)
        end = len(lines) if end < 0 else end
        failed += "source" in json.loads(lines[start:end])
        at = lines.find(b'"source"', end)
    rows = lines.count(b"\n")
    if lines and not lines.endswith(b"\n"):
        rows += 1
    return rows, failed


def summarize_jsonl(
    paths: Union[PathLike, Iterable[PathLike]],
    output: Union[PathLike, BinaryIO, TextIO],
    scheduler: Any = None,
    partition_bytes: Optional[int] = None,
    timeout: Optional[float] = None,
    user_dict: Union[PathLike, Iterable[PathLike], None] = None,
    **options: Any,
) -> Dict[str, int]:
    """Summarizes JSON Lines shards with `velmora summarize --jsonl`, each
    block of lines in a worker, and writes the command's result lines to
    `output` (a path or a file object) in input order.

    Workers read regular files themselves at their absolute path (resolved
    here), so they must see the shards at the same path; a FIFO or other
    stream is read once, here, and its blocks travel to the workers.
    `scheduler`: a distributed.Client, a scheduler address
    ("tcp://host:8786"), a local scheduler name ("processes", "threads",
    "sync"), or None for the current client or Dask's default. With a
    client, `timeout` bounds the wait for each block, in seconds. A block
    whose workers keep dying (KilledWorker) gets an error line for each of
    its records and the batch goes on. `options` are those of
    velmora.summarize; `hmm` becomes --hmm or --no-hmm. `user_dict`: a user
    dictionary file or several, given to the command as --user-dict (the
    workers must see them at the same path); a line the command skips is a
    VelmoraWarning. Returns {"documents": lines written, "errors": lines
    that failed}. `partition_bytes`: the size of a block; by default the
    regular files' total size over twice the worker threads, between
    LEAST_PARTITION_BYTES and DEFAULT_PARTITION_BYTES.
    """
    args = _command_arguments(options)
    paths = [paths] if isinstance(paths, (str, bytes, os.PathLike)) else list(paths)
    if partition_bytes is not None and (
        isinstance(partition_bytes, bool) or not isinstance(partition_bytes, int)
        or partition_bytes < 1
    ):
        raise ValueError("partition_bytes must be a positive int")
    client = _client_of(scheduler)
    if client is not None:
        _check_workers(client, timeout)
        threads = sum(client.nthreads().values())
    else:
        _probe()
        threads = os.cpu_count() or 1
    args += _user_dict_arguments(user_dict)
    if partition_bytes is None:
        partition_bytes = _partition_bytes(paths, threads)
    plan = _plan(paths, partition_bytes, args)
    stream, owned = _writer(output)
    documents = errors = 0

    def write(lines: bytes, done: int, failed: int) -> None:
        nonlocal documents, errors
        stream.write(lines)
        documents += done
        errors += failed

    try:
        if client is not None:
            results = _Results(client, client.compute([t for b, t in plan if b is not None]),
                               threads, partition_bytes)
            pending = iter(range(len(results.futures)))
            for block, task in plan:
                if block is None:
                    write(task, *_count(task))
                    continue
                try:
                    result = results.get(next(pending), timeout)
                except Exception as e:
                    if not _lost(e):
                        raise
                    why = "its Dask workers kept dying (%s)" % type(e).__name__
                    lines = _run(block, args, why)[0]
                    result = (lines, *_count(lines))
                write(*result)
            if client is not scheduler and isinstance(scheduler, str):
                client.close()
        else:
            window = max(1, 4 * (os.cpu_count() or 1))
            for i in range(0, len(plan), window):
                part = plan[i : i + window]
                results = iter(dask.compute(*[t for b, t in part if b is not None],
                                            scheduler=scheduler))
                for block, task in part:
                    write(*((task, *_count(task)) if block is None else next(results)))
    finally:
        if owned is not None:
            owned.close()
    return {"documents": documents, "errors": errors}
