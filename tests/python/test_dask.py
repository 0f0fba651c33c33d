"""Batches on a local Dask cluster of 3 worker processes give the command's
JSON Lines output byte for byte, also when a worker dies mid-run, when one
block kills every worker that takes it, when the command crashes on a
block, and from a FIFO."""

import json
import os
import signal
import stat
import sys
import tempfile
import threading
import unittest
import warnings

try:
    import dask
    import dask.bag
    import distributed
except ImportError:
    print("python3-distributed is not installed: skipped")
    sys.exit(77)

import support
import velmora
import velmora.dask

# A block of a shard with this in its name kills the worker that runs it.
POISON = "poison"
LOST = "its Dask workers kept dying (KilledWorker)"
# The command dies by SIGSEGV on a block of a shard with this in its name
# (but not when told to --fail it), and refuses one with the other.
CRASH = "crash"
REFUSED = "refused"


def write_shards(folder, docs, shards):
    """JSONL shards of `docs`, a few bad lines among them."""
    paths = []
    per = (len(docs) + shards - 1) // shards
    for s in range(shards):
        path = os.path.join(folder, "shard%d.jsonl" % s)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            for i, doc in enumerate(docs[s * per : (s + 1) * per], s * per):
                item = {"id": i, "text": doc}
                if i % 10 == 0:
                    item["struct"] = [["节水", 3]]
                f.write(json.dumps(item, ensure_ascii=i % 2 == 0) + "\n")
                if i % 500 == 7:
                    f.write('{"id":"bad %d","text":"x","struct":[["a",1.5]]}\n\n{"id"\n' % i)
        paths.append(path)
    return paths


def write_fake_command(folder):
    """The command, but one that kills its caller (the worker) when given a
    poison block to summarize, and crashes or refuses the blocks of the
    CRASH and REFUSED shards."""
    path = os.path.join(folder, "velmora-fake")
    with open(path, "w") as f:
        f.write(
            '#!/bin/sh\ncase "$*" in *--stdin-name=*%s*) kill -9 $PPID; exit 1;; esac\n'
            'case "$*" in *--fail=*) ;; *--stdin-name=*%s*) kill -SEGV $$;; esac\n'
            'case "$*" in *--stdin-name=*%s*) echo "velmora: no, not this" >&2; exit 2;; esac\n'
            'exec "%s" "$@"\n' % (POISON, CRASH, REFUSED, os.path.abspath(support.CLI))
        )
    os.chmod(path, stat.S_IRWXU)
    return path


class _FirstWrite:
    """A text output that tells when the first result arrived and holds that
    write until `resume` is set, so that the batch cannot end before the
    test has done what it does mid-run, however fast the workers are."""

    def __init__(self, stream):
        self.stream = stream
        self.mode = stream.mode
        self.started = threading.Event()
        self.resume = threading.Event()
        self.writes = 0

    def write(self, text):
        self.writes += 1
        if self.writes == 1:
            self.started.set()
            self.resume.wait(support.TIMEOUT)
        return self.stream.write(text)


class DaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        warnings.simplefilter("ignore", velmora.VelmoraWarning)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.paths = write_shards(cls.tmp.name, support.cut_documents(1200), 3)
        cls.expected, _, status = support.cli("summarize", "--jsonl", "--no-progress", *cls.paths)
        assert status == 1, "the bad lines fail"
        # A block is lost when it killed two workers; the workers' command
        # is the fake, the client's the real one.
        dask.config.set({"distributed.scheduler.allowed-failures": 1})
        cls.cluster = distributed.LocalCluster(
            n_workers=3,
            threads_per_worker=1,
            processes=True,
            # Every server of the cluster, HTTP ones included, on loopback.
            host="127.0.0.1",
            dashboard_address="127.0.0.1:0",
            worker_dashboard_address="127.0.0.1:0",
            silence_logs=50,
            # Workers' spill folders in this run's own folder, not a shared one.
            local_directory=cls.tmp.name,
            env={"VELMORA_COMMAND": write_fake_command(cls.tmp.name)},
        )
        cls.client = distributed.Client(cls.cluster, timeout=60)
        cls.client.wait_for_workers(3, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.client.close(timeout=30)
        cls.cluster.close(timeout=30)
        cls.tmp.cleanup()

    def summarize(self, paths, **kwargs):
        out = os.path.join(tempfile.mkdtemp(dir=self.tmp.name), "out.jsonl")
        stats = velmora.dask.summarize_jsonl(
            paths, out, scheduler=self.client, timeout=support.TIMEOUT, **kwargs
        )
        with open(out, "rb") as f:
            return f.read(), stats

    def wait_for_three_workers(self):
        # Dask's own wait: the nanny restarts a killed worker.
        self.client.wait_for_workers(3, timeout=support.TIMEOUT)

    def test_jsonl_equals_the_command(self):
        # One shard by a relative path: resolved on the client.
        paths = [os.path.relpath(self.paths[0])] + self.paths[1:]
        expected, _, _ = support.cli("summarize", "--jsonl", "--no-progress", *paths)
        got, stats = self.summarize(paths, partition_bytes=64 << 10)
        self.assertEqual(got, expected)
        self.assertEqual(stats["documents"], len(expected.splitlines()))
        self.assertEqual(stats["errors"], expected.count(b',"source":'))
        self.assertGreater(stats["errors"], 0)
        # Options become the command's options.
        options = {"sentences": 2, "struct": {"公交": 9}, "capacity": 400, "mode": "reader"}
        expected, _, _ = support.cli("summarize", "--jsonl", "-n", "2", "--struct", "公交:9",
                                     "--capacity", "400", "--mode", "reader", self.paths[1])
        self.assertEqual(self.summarize(self.paths[1:2], **options)[0], expected)

    def test_hmm_and_user_words_reach_the_command(self):
        user = os.path.join(self.tmp.name, "user.dict")
        with open(user, "w", encoding="utf-8", newline="\n") as f:
            f.write("节水型 9\nabc\n公交站 5 n\n")
        expected, _, _ = support.cli("summarize", "--jsonl", "--no-progress", "--hmm",
                                     "--user-dict", user, self.paths[1])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got, _ = self.summarize(self.paths[1:2], partition_bytes=64 << 10, hmm=True,
                                    user_dict=user)
        self.assertEqual(got, expected)
        # The bad line is named once, not once per block.
        messages = [str(w.message) for w in caught if w.category is velmora.UserDictWarning]
        self.assertEqual(len(messages), 1, messages)
        self.assertTrue(messages[0].startswith(user + ":2: "), messages)
        with self.assertRaisesRegex(velmora.VelmoraError, "cannot use user dictionary .*not found"):
            self.summarize(self.paths[1:2], user_dict=[user, user + ".absent"])

    def test_a_block_that_kills_every_worker_loses_nothing_else(self):
        poison = os.path.join(self.tmp.name, POISON + ".jsonl")
        with open(self.paths[1], "rb") as f, open(poison, "wb") as out:
            records = f.readlines()[:30]
            out.write(b"".join(records))
        paths = [self.paths[0], poison, self.paths[2]]
        expected, _, _ = support.cli("summarize", "--jsonl", "--no-progress", self.paths[0])
        with open(poison, "rb") as f:
            lost, _, _ = support.cli("summarize", "--jsonl", "--stdin-name", poison,
                                     "--fail", LOST, data=f.read())
        after, _, _ = support.cli("summarize", "--jsonl", "--no-progress", self.paths[2])
        got, stats = self.summarize(paths)
        self.wait_for_three_workers()
        self.assertEqual(got, expected + lost + after)
        self.assertEqual(lost.count(LOST.encode()), sum(1 for r in records if r.strip()))
        self.assertEqual(stats["errors"], got.count(b',"source":'))

    def test_a_command_that_crashes_or_refuses_a_block(self):
        with open(self.paths[1], "rb") as f:
            records = b"".join(f.readlines()[:40])
        crash, refused = (os.path.join(self.tmp.name, n + ".jsonl") for n in (CRASH, REFUSED))
        for path in (crash, refused):
            with open(path, "wb") as out:
                out.write(records)
        # Killed by a signal: every record of its blocks gets an error line
        # and the other shards are summarized.
        why = "the velmora command ended by signal %d" % signal.SIGSEGV
        lost, _, _ = support.cli("summarize", "--jsonl", "--stdin-name", crash, "--fail", why,
                                 data=records)
        after, _, _ = support.cli("summarize", "--jsonl", "--no-progress", self.paths[2])
        got, stats = self.summarize([crash, self.paths[2]], partition_bytes=8 << 10)
        self.assertEqual(got, lost + after)
        self.assertEqual(stats["errors"], got.count(b',"source":'))
        self.assertEqual(lost.count(why.encode()),
                         sum(1 for r in records.splitlines() if r.strip()))
        # Any other failure of the command fails the batch with its message.
        with self.assertRaisesRegex(velmora.VelmoraError,
                                    "failed with status 2 on .*%s.*: velmora: no, not this"
                                    % REFUSED):
            self.summarize([self.paths[2], refused])

    def test_the_default_block_size(self):
        # Two blocks a worker thread of the regular files' bytes, within
        # the least and the default size; a FIFO or a missing file adds
        # nothing.
        fifo = os.path.join(self.tmp.name, "sizes.fifo")
        os.mkfifo(fifo)
        least, most = velmora.dask.LEAST_PARTITION_BYTES, velmora.dask.DEFAULT_PARTITION_BYTES
        cases = [
            ([10 * least], 2, 10 * least // 4),
            ([10 * least, 6 * least], 4, 2 * least),
            ([10 * least + 1], 5, least + 1),
            ([least], 8, least),
            ([20 * most], 2, most),
            ([], 3, least),
        ]
        for sizes, threads, expected in cases:
            with self.subTest(sizes=sizes, threads=threads):
                folder = tempfile.mkdtemp(dir=self.tmp.name)
                paths = [fifo, os.path.join(folder, "absent.jsonl")]
                for n, size in enumerate(sizes):
                    paths.append(os.path.join(folder, "%d.jsonl" % n))
                    with open(paths[-1], "wb") as f:
                        f.truncate(size)  # sparse: only its size counts
                self.assertEqual(velmora.dask._partition_bytes(paths, threads), expected)

    def test_a_worker_killed_mid_run_loses_nothing(self):
        out_path = os.path.join(self.tmp.name, "killed.jsonl")
        pids = sorted(self.client.run(os.getpid).values())
        result = {}
        with open(out_path, "wb") as f:
            out = _FirstWrite(f)

            def run():
                try:
                    result["stats"] = velmora.dask.summarize_jsonl(
                        self.paths,
                        out,
                        scheduler=self.client,
                        partition_bytes=16 << 10,
                        timeout=support.TIMEOUT,
                    )
                except BaseException as e:  # reported by the main thread
                    result["error"] = e

            runner = threading.Thread(target=run)
            runner.start()
            try:
                self.assertTrue(out.started.wait(support.TIMEOUT), "no result arrived")
                os.kill(pids[0], signal.SIGKILL)
                written_before = out.writes
            finally:
                out.resume.set()
            runner.join(support.TIMEOUT)
            self.assertFalse(runner.is_alive(), "the batch did not finish")
        self.wait_for_three_workers()
        self.assertNotIn("error", result)
        self.assertLess(written_before, out.writes, "the batch ended before the kill")
        with open(out_path, "rb") as f:
            got = f.read()
        self.assertEqual(got, self.expected)

    def test_a_fifo_is_read_once(self):
        fifo = os.path.join(self.tmp.name, "shard.fifo")
        os.mkfifo(fifo)
        with open(self.paths[2], "rb") as f:
            data = f.read()

        def feed():
            with open(fifo, "wb") as w:
                w.write(data)

        feeder = threading.Thread(target=feed)
        feeder.start()
        try:
            got, _ = self.summarize([fifo], partition_bytes=32 << 10)
        finally:
            feeder.join(support.TIMEOUT)
        expected, _, _ = support.cli("summarize", "--jsonl", "--stdin-name", fifo, data=data)
        self.assertEqual(got, expected)

    def test_a_worker_without_the_command_fails_at_once(self):
        with distributed.LocalCluster(
            n_workers=1,
            processes=True,
            host="127.0.0.1",
            dashboard_address="127.0.0.1:0",
            worker_dashboard_address="127.0.0.1:0",
            silence_logs=50,
            env={"VELMORA_COMMAND": os.path.join(self.tmp.name, "nowhere", "velmora")},
        ) as cluster, distributed.Client(cluster) as client:
            # No timeout: a wait here would hang the test, not pass it.
            with self.assertRaisesRegex(velmora.VelmoraError, "cannot find the velmora command"):
                velmora.dask.summarize_jsonl(self.paths, os.devnull, scheduler=client)

    def test_the_cluster_listens_on_loopback_only(self):
        import psutil

        me = psutil.Process()
        pids = {p.pid for p in me.children(recursive=True)} | {me.pid}
        listening = [
            c.laddr.ip
            for c in psutil.net_connections("inet")
            if c.status == psutil.CONN_LISTEN and c.pid in pids
        ]
        self.assertTrue(listening)
        self.assertEqual(set(listening), {"127.0.0.1"})

    def test_bag_of_texts(self):
        docs = support.cut_documents(200, seed=5)
        bag = dask.bag.from_sequence(docs, npartitions=7)
        got = velmora.dask.summarize_bag(bag, sentences=2).compute(scheduler=self.client)
        self.assertEqual(got, [velmora.summarize(d, sentences=2) for d in docs])
        with self.assertRaises(ValueError):
            velmora.dask.summarize_bag(bag, sentences=0)


if __name__ == "__main__":
    unittest.main()
