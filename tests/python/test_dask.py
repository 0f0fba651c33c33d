"""Batches on a local Dask cluster of 3 worker processes give the command's
JSON Lines output line for line, also when a worker dies mid-run."""

import os
import signal
import sys
import tempfile
import threading
import unittest
import warnings

try:
    import dask.bag
    import distributed
except ImportError:
    print("python3-distributed is not installed: skipped")
    sys.exit(77)

import support
import velmora
import velmora.dask


def write_shards(folder, docs, shards):
    """JSONL shards of `docs`, a few bad lines among them."""
    import json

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


class _FirstWrite:
    """A text output that tells when the first result arrived."""

    def __init__(self, stream):
        self.stream = stream
        self.started = threading.Event()
        self.writes = 0

    def write(self, text):
        self.writes += 1
        self.started.set()
        return self.stream.write(text)


class DaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        warnings.simplefilter("ignore", velmora.VelmoraWarning)
        cls.tmp = tempfile.TemporaryDirectory()
        cls.paths = write_shards(cls.tmp.name, support.cut_documents(3000), 3)
        cls.expected, _, status = support.cli("summarize", "--jsonl", "--no-progress", *cls.paths)
        assert status == 1, "the bad lines fail"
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
        )
        cls.client = distributed.Client(cls.cluster, timeout=60)
        cls.client.wait_for_workers(3, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.client.close(timeout=30)
        cls.cluster.close(timeout=30)
        cls.tmp.cleanup()

    def summarize_to_file(self, name, **kwargs):
        out = os.path.join(self.tmp.name, name)
        stats = velmora.dask.summarize_jsonl(
            self.paths, out, scheduler=self.client, timeout=support.TIMEOUT, **kwargs
        )
        with open(out, "rb") as f:
            return f.read(), stats

    def test_jsonl_equals_the_command(self):
        got, stats = self.summarize_to_file("out.jsonl", partition_bytes=64 << 10)
        self.assertEqual(got.splitlines(), self.expected.splitlines())
        self.assertEqual(got, self.expected)
        self.assertEqual(stats["documents"], len(self.expected.splitlines()))
        self.assertEqual(stats["errors"], self.expected.count(b',"source":'))

    def test_a_worker_killed_mid_run_loses_nothing(self):
        out_path = os.path.join(self.tmp.name, "killed.jsonl")
        pids = sorted(self.client.run(os.getpid).values())
        result = {}
        with open(out_path, "w", encoding="utf-8", newline="\n") as f:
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
            self.assertTrue(out.started.wait(support.TIMEOUT), "no result arrived")
            os.kill(pids[0], signal.SIGKILL)
            written_before = out.writes
            runner.join(support.TIMEOUT)
            self.assertFalse(runner.is_alive(), "the batch did not finish")
        self.assertNotIn("error", result)
        self.assertLess(written_before, out.writes, "the batch ended before the kill")
        with open(out_path, "rb") as f:
            self.assertEqual(f.read(), self.expected)
        # The nanny starts a new worker; later tests want all three.
        self.client.wait_for_workers(3, timeout=support.TIMEOUT)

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
