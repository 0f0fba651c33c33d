"""The Python API gives the command's bytes, refuses bad arguments with the
documented exceptions, names why a dictionary did not load, and stays
correct under threads and fork."""

import concurrent.futures
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import warnings

import support
import velmora

PYTHON = sys.executable


def struct_file_items(name):
    items = []
    with open(os.path.join(support.SAMPLES, "utf8", name), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip():
                text, _, weight = line.partition("\t")
                items.append((text, int(weight) if weight else 1))
    return items


# (command-line arguments, the same as keyword arguments)
CONFIGURATIONS = [
    ([], {}),
    (["-n", "3"], {"sentences": 3}),
    (["-p", "10"], {"percent": 10}),
    (["-n", "20"], {"sentences": 20}),
    (["--struct", "节水:3", "--struct", "公交"], {"struct": [("节水", 3), "公交"]}),
    (
        ["--struct-file", os.path.join(support.SAMPLES, "utf8", "transit.struct.tsv")],
        {"struct": struct_file_items("transit.struct.tsv")},
    ),
    (["--capacity", "300"], {"capacity": 300}),
    # A mapping is text -> weight; on transit the weight changes the summary.
    (["-n", "2", "--struct", "公交:9"], {"sentences": 2, "struct": {"公交": 9}}),
    (["--mode", "reader"], {"mode": "reader"}),
    (["--mode", "reader", "-p", "30", "--struct", "节水:3"],
     {"mode": "reader", "percent": 30, "struct": [("节水", 3)]}),
    (["--mode", "exact"], {"mode": "exact"}),
]


def run_module(*args, data=None, env=None):
    r = subprocess.run(
        [PYTHON, "-m", "velmora", *args],
        input=data,
        capture_output=True,
        timeout=support.TIMEOUT,
        env=env,
    )
    return r.stdout, r.stderr.decode("utf-8", "replace"), r.returncode


class SameAsCommandTest(unittest.TestCase):
    def test_samples_in_both_encodings(self):
        for name in support.NAMES:
            for args, kwargs in CONFIGURATIONS:
                with self.subTest(name=name, args=args):
                    text, _, status = support.cli("summarize", *args, support.sample_path(name))
                    self.assertEqual(status, 0)
                    got = velmora.summarize(support.sample(name).decode("utf-8"), **kwargs)
                    self.assertEqual(got, text.decode("utf-8")[:-1])
                    gbk, _, _ = support.cli(
                        "summarize",
                        "--output-encoding",
                        "gbk",
                        *args,
                        support.sample_path(name, "gbk"),
                    )
                    got = velmora.Summarizer(**kwargs).summarize(support.sample(name, "gbk"))
                    self.assertIsInstance(got, bytes)
                    self.assertEqual(got, gbk[:-1])

    def test_module_is_the_command(self):
        # Bytes and exit status of the command, also on the inputs an
        # earlier Python copy of it read differently.
        with tempfile.TemporaryDirectory() as tmp:
            two_tabs = os.path.join(tmp, "two-tabs.tsv")
            with open(two_tabs, "wb") as f:
                f.write("公交\t调度\t3\n".encode("utf-8"))
            odd_name = os.path.join(tmp.encode(), b"\xff.txt")
            with open(odd_name, "wb") as f:
                f.write(support.sample("tea"))
            record = json.dumps({"id": 1, "text": support.sample("news").decode("utf-8")})
            cases = [
                (["summarize", "--jsonl"], ("\ufeff" + record + "\n").encode("utf-8")),
                (["summarize", "--jsonl"], b"\r \r\n" + record.encode() + b"\n"),
                (["summarize", "--struct", "x:+3", support.sample_path("tea")], None),
                (["summarize", "--struct-file", two_tabs, support.sample_path("transit")], None),
                (["summarize", "--struct-file",
                  os.path.join(support.SAMPLES, "gbk", "transit.struct.tsv"),
                  support.sample_path("transit")], None),
                (["summarize", "--json", "-p", "40", *[support.sample_path(n, "gbk")
                                                        for n in support.NAMES]], None),
                (["summarize", "-n", "2", "-p", "20", support.sample_path("news")], None),
                ([b"summarize", odd_name], None),
                (["segment", support.sample_path("tea")], None),
                (["summarize", "--sentences", "21"], None),
                (["--help"], None),
            ]
            for args, data in cases:
                with self.subTest(args=args):
                    expected = support.cli(*args, data=data)
                    self.assertEqual(run_module(*args, data=data), expected)

    def test_characters_gbk_cannot_hold(self):
        # The emoji becomes the geta mark; the euro sign is GBK's byte 0x80.
        text = support.sample("tea").decode("utf-8").replace("。", "😀€。", 3)
        expected, _, _ = support.cli("summarize", data=text.encode("utf-8"))
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got = velmora.summarize(text)
        self.assertEqual(got, expected.decode("utf-8")[:-1])
        self.assertIn("〓€", got)
        self.assertEqual(len(caught), 1)
        self.assertIs(caught[0].category, velmora.VelmoraWarning)
        self.assertIn("3 characters", str(caught[0].message))

    def test_segment(self):
        for name in support.NAMES:
            with self.subTest(name=name):
                expected, _, status = support.cli("segment", support.sample_path(name))
                self.assertEqual(status, 0)
                text = support.sample(name).decode("utf-8")
                lines = []
                for line in text.split("\n"):
                    words = velmora.segment(line)
                    self.assertEqual("".join(words), line)
                    lines.append(" ".join(w for w in words if w.strip(" \t")))
                self.assertEqual("\n".join(lines[:-1]) + "\n", expected.decode("utf-8"))
                gbk = support.sample(name, "gbk")
                self.assertEqual(b"".join(velmora.segment(gbk)), gbk)
        self.assertEqual(velmora.segment(""), [])


class ReportTest(unittest.TestCase):
    @staticmethod
    def flat(text):
        return text.replace("\r", "").replace("\n", "")

    def test_report_places_the_summary_in_the_text_as_given(self):
        # str offsets count the caller's characters: a dropped byte-order
        # mark and characters GBK cannot hold included.
        for name in support.NAMES:
            text = support.sample(name).decode("utf-8")
            for given in (text, "\ufeff" + text.replace("。", "😀。", 2).replace("\n", "\r\n")):
                for kwargs in ({}, {"sentences": 2, "struct": {"公交": 9}}):
                    with self.subTest(name=name, bom=given is not text, kwargs=kwargs):
                        with warnings.catch_warnings():
                            warnings.simplefilter("ignore")
                            report = velmora.summarize(given, details=True, **kwargs)
                            self.assertEqual(report.summary, velmora.summarize(given, **kwargs))
                        self.assertIn(report.path, ("conclusion", "sentences"))
                        if report.path == "conclusion":
                            start, end = report.extract
                            pieces = [given[start:end]]
                        else:
                            starts = [s.start for s in report.sentences]
                            self.assertEqual(starts, sorted(starts))
                            self.assertTrue(report.picked)
                            pieces = [given[s.start:s.end] for s in report.sentences if s.copied]
                        got = self.flat("".join(pieces)).replace("😀", "〓")
                        self.assertEqual(got, report.summary)
                        self.assertLessEqual(len(report.count_words), 10)
                        for word in report.count_words:
                            self.assertIn(word.word, given)
                            self.assertGreater(word.count, 0)

    def test_bytes_give_byte_offsets(self):
        data = support.sample("tea", "gbk")
        report = velmora.explain(data, sentences=2)
        self.assertEqual(report, velmora.Summarizer(sentences=2).explain(data))
        pieces = [data[s.start:s.end] for s in report.sentences if s.copied]
        self.assertEqual(b"".join(pieces).replace(b"\n", b""), report.summary)
        self.assertIsInstance(report.count_words[0].word, bytes)


class KeywordsTest(unittest.TestCase):
    def test_keywords_are_runs_of_the_documents_tokens_best_first(self):
        for name in support.NAMES:
            text = support.sample(name).decode("utf-8")
            flat = text.replace("\r", "").replace("\n", "")
            tokens = velmora.segment(flat)
            runs = {"".join(tokens[i:j]) for i in range(len(tokens))
                    for j in range(i + 1, min(i + 4, len(tokens) + 1))}
            with self.subTest(name=name):
                found = velmora.keywords(text, k=8)
                self.assertTrue(0 < len(found) <= 8)
                weights = [w for _, w in found]
                self.assertEqual(weights, sorted(weights, reverse=True))
                for word, weight in found:
                    self.assertIsInstance(word, str)
                    self.assertIn(word, runs)
                    self.assertGreater(weight, 0.0)
                # Bytes give the same keywords in GBK; fewer asked, the first of them.
                gbk = velmora.keywords(text.encode("gbk"), k=8)
                self.assertEqual(gbk, [(w.encode("gbk"), x) for w, x in found])
                self.assertEqual(velmora.keywords(text, k=3), found[:3])

    def test_struct_counts_its_words_and_reports_stay_plain(self):
        text = support.sample(support.NAMES[0]).decode("utf-8")
        last = velmora.keywords(text, k=10)[-1][0]
        self.assertEqual(velmora.keywords(text, k=1, struct={last: 50})[0][0], last)
        self.assertEqual(velmora.keywords(text, k=0), [])
        # Keyword calls leave the library's other reports without keywords.
        report = velmora.explain(text)
        self.assertEqual(report.summary, velmora.summarize(text))
        for k, error in ((-1, ValueError), (101, ValueError), (2.0, TypeError), (True, TypeError)):
            with self.assertRaises(error):
                velmora.keywords(text, k=k)


class UserWordsTest(unittest.TestCase):
    CUT = "他来到了网易杭研大厦"

    def tearDown(self):
        velmora.clear_words()

    def test_hmm_is_switched_for_the_call_only(self):
        self.assertIn("杭研", velmora.segment(self.CUT, hmm=True))
        self.assertEqual(velmora.segment(self.CUT, hmm=False)[-3:], ["杭", "研", "大厦"])
        self.assertEqual(velmora.segment(self.CUT)[-3:], ["杭", "研", "大厦"])
        self.assertIn(b"\xba\xbc\xd1\xd0", velmora.segment(self.CUT.encode("gbk"), hmm=True))
        for bad in ("yes", 1):
            with self.assertRaises(TypeError):
                velmora.segment(self.CUT, hmm=bad)
            with self.assertRaises(TypeError):
                velmora.Summarizer(hmm=bad)

    def test_added_words_reach_the_summarizer(self):
        text = support.sample("transit").decode("utf-8")
        words = lambda: [w.word for w in velmora.explain(text).count_words]  # noqa: E731
        self.assertNotIn("智慧公交调度系统", words())
        velmora.add_word("智慧公交调度系统")
        self.assertIn("智慧公交调度系统", velmora.segment("江北智慧公交调度系统"))
        self.assertIn("智慧公交调度系统", words())
        velmora.add_word("智慧公交调度系统", freq=0)  # removed again
        self.assertNotIn("智慧公交调度系统", velmora.segment("江北智慧公交调度系统"))
        velmora.add_word("杭研".encode("gbk"), 1000)
        self.assertIn("杭研", velmora.segment(self.CUT))
        velmora.clear_words()
        self.assertNotIn("杭研", velmora.segment(self.CUT))
        for error, word, freq in [
            (ValueError, "abc", None),
            (ValueError, "杭\0研", None),
            (TypeError, None, None),
            (TypeError, "杭研", 1.5),
            (TypeError, "杭研", True),
            (ValueError, "杭研", -1),
            (ValueError, "杭研", 1 << 63),
        ]:
            with self.subTest(word=word, freq=freq):
                with self.assertRaises(error):
                    velmora.add_word(word, freq)

    def test_user_dictionaries_in_utf8_and_gbk_with_skipped_lines_named(self):
        body = "杭研 1000 nz\n\n网易杭研大厦 12 nz more\nabc 3\n来到了 100000\n"
        with tempfile.TemporaryDirectory() as tmp:
            for encoding in ("utf-8", "gbk"):
                with self.subTest(encoding=encoding):
                    path = os.path.join(tmp, "user-%s.dict" % encoding)
                    with open(path, "w", encoding=encoding, newline="\n") as f:
                        f.write(body)
                    with warnings.catch_warnings(record=True) as caught:
                        warnings.simplefilter("always")
                        self.assertEqual(velmora.load_userdict(path), 2)
                    self.assertEqual([w.category for w in caught], [velmora.UserDictWarning] * 2)
                    self.assertEqual([str(w.message).split(": ")[0] for w in caught],
                                     ["%s:3" % path, "%s:4" % path])
                    self.assertEqual(caught[0].filename, __file__)
                    self.assertEqual(velmora.segment(self.CUT), ["他", "来到了", "网易", "杭研", "大厦"])
                    velmora.clear_words()
            with self.assertRaises(FileNotFoundError):
                velmora.load_userdict(os.path.join(tmp, "none.dict"))
            with self.assertRaises(PermissionError):
                velmora.load_userdict(tmp)


class BadInputTest(unittest.TestCase):
    def test_arguments(self):
        cases = [
            (TypeError, (None,), {}),
            (TypeError, (5,), {}),
            (TypeError, (["text"],), {}),
            (TypeError, ("x",), {"sentences": True}),
            (TypeError, ("x",), {"sentences": "3"}),
            (TypeError, ("x",), {"percent": 2.5}),
            (ValueError, ("x",), {"sentences": 0}),
            (ValueError, ("x",), {"sentences": 21}),
            (ValueError, ("x",), {"percent": 0}),
            (ValueError, ("x",), {"percent": 101}),
            (ValueError, ("x",), {"capacity": 1}),
            (ValueError, ("x",), {"capacity": (1 << 30) + 1}),
            (TypeError, ("x",), {"struct": "title"}),
            (TypeError, ("x",), {"struct": [(None, 1)]}),
            (TypeError, ("x",), {"struct": [("a", "1")]}),
            (TypeError, ("x",), {"struct": [("a", 1.5)]}),
            (TypeError, ("x",), {"struct": [("a", True)]}),
            (TypeError, ("x",), {"struct": {"a": "5"}}),
            (TypeError, ("x",), {"struct": {"a": 5.0}}),
            (TypeError, ("x",), {"struct": 5}),
            (ValueError, ("x",), {"struct": {"a": -(1 << 31) - 1}}),
            (ValueError, ("x",), {"struct": [("a", 1, 2)]}),
            (ValueError, ("x",), {"struct": [("a", 1 << 31)]}),
            (ValueError, ("x",), {"struct": ["a\0b"]}),
            (ValueError, ("a\0b",), {}),
            (ValueError, (b"a\0b",), {}),
            (ValueError, (b"\xb9\xfa\xff",), {}),
            (ValueError, (b"\xb9",), {}),
            (ValueError, ("a\ud800b",), {}),
            (ValueError, ("x",), {"mode": "fast"}),
            (ValueError, ("x",), {"mode": "Reader"}),
            (ValueError, ("x",), {"mode": ""}),
            (ValueError, ("x",), {"mode": None}),
            (ValueError, ("x",), {"mode": 1}),
        ]
        for error, args, kwargs in cases:
            with self.subTest(args=args, kwargs=kwargs):
                with self.assertRaises(error):
                    velmora.summarize(*args, **kwargs)
        for call in (velmora.Summarizer, velmora.explain):
            with self.assertRaisesRegex(ValueError, 'mode must be "exact" or "reader"'):
                call(**{"mode": "fast"} if call is velmora.Summarizer else {"text": "x",
                                                                           "mode": "fast"})
        with self.assertRaisesRegex(ValueError, "offset 2"):
            velmora.summarize(b"\xb9\xfa\xff")
        for bad in (None, 1, "a\0"):
            with self.assertRaises((TypeError, ValueError)):
                velmora.segment(bad)

    def test_no_summary_is_the_empty_result_with_its_reason(self):
        # Each empty summary warns once, pointing at the caller, in the
        # library's words as the command's JSON note gives them, with the
        # argument that gives a summary; explain() carries the same reason
        # and does not warn.
        short = "今天天气很好。明天下雨。"
        cases = [
            # (text, arguments, the command's options, reason, hint)
            ("太短了。", {}, [], "few_full_stops", {"mode": "reader"}),
            ("太短了。".encode("gbk"), {}, [], "few_full_stops", {"mode": "reader"}),
            (short, {}, [], "no_sentence", {"mode": "reader"}),
            (short, {"capacity": 2}, ["--capacity", "2"], "no_sentence", {"mode": "reader"}),
            # 1 percent of 30 sentences rounds down to none.
            (support.sample("report", "gbk"), {"percent": 1}, ["-p", "1"], "percent",
             {"sentences": 1}),
            (" ！？ ", {"mode": "reader"}, ["--mode", "reader"], "no_text", None),
        ]
        for text, kwargs, args, reason, hint in cases:
            with self.subTest(text=text[:20], kwargs=kwargs):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    got = velmora.summarize(text, **kwargs)
                    report = velmora.explain(text, **kwargs)
                self.assertEqual(got, text[:0])
                self.assertEqual([w.category for w in caught], [velmora.EmptySummaryWarning])
                self.assertTrue(issubclass(velmora.EmptySummaryWarning, velmora.VelmoraWarning))
                self.assertEqual(caught[0].filename, __file__)
                warning = caught[0].message
                self.assertEqual((warning.reason, warning.hint), (reason, hint))
                self.assertTrue(str(warning).startswith("empty summary: " + warning.text))
                data = text if isinstance(text, bytes) else text.encode("utf-8")
                out, _, status = support.cli("summarize", "--json", *args, data=data)
                self.assertEqual(status, 0)
                answer = json.loads(out)
                self.assertEqual(answer["empty_reason"], reason)
                self.assertTrue(answer["note"].startswith("empty summary: " + warning.text))
                self.assertEqual(answer.get("hint"), hint)
                self.assertEqual((report.summary, report.empty_reason, report.empty_reason_text),
                                 (got, reason, warning.text))
        ok = velmora.explain(support.sample("tea").decode("utf-8"))
        self.assertEqual((ok.empty_reason, ok.empty_reason_text), ("none", ""))

    def test_a_summary_that_does_not_fit_warns(self):
        text = support.sample("news").decode("utf-8")
        for capacity in (2, 50):
            with self.subTest(capacity=capacity):
                with warnings.catch_warnings(record=True) as caught:
                    warnings.simplefilter("always")
                    self.assertEqual(velmora.summarize(text, capacity=capacity), "")
                self.assertEqual([w.category for w in caught], [velmora.EmptySummaryWarning])
                self.assertIn("capacity=%d" % capacity, str(caught[0].message))
                self.assertEqual(caught[0].message.reason, "capacity")
                self.assertEqual(caught[0].filename, __file__)
        # Only empty summaries: filtering the class silences them alone.
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            warnings.simplefilter("ignore", velmora.EmptySummaryWarning)
            velmora.summarize(text, capacity=2)
            velmora.summarize("😀" + text)
        self.assertEqual([w.category for w in caught], [velmora.VelmoraWarning])


class ModeTest(unittest.TestCase):
    def test_the_reader_mode_gives_short_texts_a_summary(self):
        # The command's --mode reader, through every way in, and the exact
        # mode as before on the same engines after it.
        texts = ["今天天气很好，我们去公园散步", "今天天气很好。明天下雨。", "标题\n第一句话很短！第二句呢？"]
        for text in texts:
            with self.subTest(text=text):
                out, _, _ = support.cli("summarize", "--mode", "reader", data=text.encode())
                want = out.decode("utf-8")[:-1]
                self.assertTrue(want)
                self.assertEqual(velmora.summarize(text, mode="reader"), want)
                self.assertEqual(velmora.Summarizer(mode="reader")(text), want)
                self.assertEqual(velmora.summarize(text.encode("gbk"), mode="reader"),
                                 want.encode("gbk"))
                report = velmora.explain(text, mode="reader")
                self.assertEqual((report.summary, report.path), (want, "reader"))
                self.assertTrue(report.picked)
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", velmora.EmptySummaryWarning)
                    self.assertEqual(velmora.summarize(text), "")
                    self.assertEqual(velmora.summarize(text, mode="exact"), "")
        self.assertIn("mode='reader'", repr(velmora.Summarizer(mode="reader")))


class DictionaryTest(unittest.TestCase):
    def load_error(self, folder, pythonpath=None, library_dir=None):
        env = dict(os.environ, VELMORA_DICT_DIR=folder)
        if pythonpath:
            env["PYTHONPATH"] = pythonpath
        if library_dir:
            env["VELMORA_LIBRARY_DIR"] = library_dir
        code = (
            "import velmora\n"
            "try:\n velmora.summarize('全年新增节水型企业。')\n"
            "except velmora.VelmoraError as e:\n print(type(e).__name__, e)"
        )
        r = subprocess.run([PYTHON, "-c", code], capture_output=True, env=env,
                           timeout=support.TIMEOUT)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode("utf-8")

    def test_each_cause_is_named_with_the_folder(self):
        with tempfile.TemporaryDirectory() as tmp:
            missing = os.path.join(tmp, "nowhere")
            self.assertIn("%s: folder missing" % missing, self.load_error(missing))
            self.assertIn("%s: file missing" % tmp, self.load_error(tmp))
            with open(os.path.join(tmp, "nlpe.dict"), "wb") as f:
                f.write(b"not a dictionary\n" * 100)
            self.assertIn("%s: file damaged" % tmp, self.load_error(tmp))
            too_long = os.path.join(tmp, *(["d" * 200] * 21))
            self.assertIn("path too long", self.load_error(too_long))
            os.remove(os.path.join(tmp, "nlpe.dict"))
            os.mkdir(os.path.join(tmp, "nlpe.dict"))
            self.assertIn("%s: file unreadable" % tmp, self.load_error(tmp))

    def test_libraries_not_found(self):
        with tempfile.TemporaryDirectory() as tmp:
            message = self.load_error(tmp, pythonpath=support.SOURCE, library_dir=tmp)
            self.assertIn("cannot find", message)
            self.assertIn("VELMORA_LIBRARY_DIR", message)

    def test_the_dictionary_beside_the_libraries_is_found_without_the_variable(self):
        code = (
            "import os, velmora; os.environ.pop('VELMORA_DICT_DIR', None); "
            "velmora.summarize('x'); print(os.environ['VELMORA_DICT_DIR'])"
        )
        env = {k: v for k, v in os.environ.items() if k != "VELMORA_DICT_DIR"}
        r = subprocess.run([PYTHON, "-c", code], capture_output=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.isfile(os.path.join(r.stdout.decode().strip(), "nlpe.dict")))


class InstallTest(unittest.TestCase):
    def test_import_from_an_installed_tree_with_nothing_set(self):
        build = os.environ.get("VELMORA_TEST_BUILD")
        if not build:
            self.skipTest("no build folder given")
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(
                [os.environ["VELMORA_TEST_CMAKE"], "--install", build, "--prefix", prefix],
                check=True,
                capture_output=True,
                timeout=support.TIMEOUT,
            )
            env = {
                k: v
                for k, v in os.environ.items()
                if not k.startswith("VELMORA_") and k != "PYTHONPATH"
            }
            env["PYTHONPATH"] = os.path.join(prefix, os.environ["VELMORA_TEST_PYTHON_DIR"])
            code = (
                "import sys, velmora; print(velmora.__file__); "
                "print(velmora.summarize(sys.stdin.read()))"
            )
            r = subprocess.run(
                [PYTHON, "-c", code],
                input=support.sample("news"),
                capture_output=True,
                env=env,
                cwd=prefix,
                timeout=support.TIMEOUT,
            )
            self.assertEqual(r.returncode, 0, r.stderr)
            where, summary = r.stdout.decode("utf-8").split("\n", 1)
            self.assertTrue(where.startswith(prefix), where)
            expected, _, _ = support.cli("summarize", support.sample_path("news"))
            self.assertEqual(summary, expected.decode("utf-8"))
            # The installed command, through the module.
            r = subprocess.run([PYTHON, "-m", "velmora", "summarize", support.sample_path("news")],
                               capture_output=True, env=env, cwd=prefix, timeout=support.TIMEOUT)
            self.assertEqual((r.stdout, r.returncode), (expected, 0), r.stderr)


def _summarize(text):
    return velmora.summarize(text, sentences=3)


class ConcurrencyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.docs = support.cut_documents(120, seed=11)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            cls.expected = [_summarize(d) for d in cls.docs]

    def test_threads_share_the_one_engine(self):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                got = list(pool.map(_summarize, self.docs * 3, timeout=support.TIMEOUT))
        self.assertEqual(got, self.expected * 3)

    def test_forked_children_while_a_thread_summarizes(self):
        # A fork in the middle of another thread's call must leave the child
        # neither deadlocked on the lock nor with a half-done engine.
        stop = threading.Event()

        def busy():
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                while not stop.is_set():
                    _summarize(self.docs[0])

        worker = threading.Thread(target=busy)
        worker.start()
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                for _ in range(3):
                    with multiprocessing.get_context("fork").Pool(3) as pool:
                        got = pool.map_async(_summarize, self.docs).get(support.TIMEOUT)
                    self.assertEqual(got, self.expected)
        finally:
            stop.set()
            worker.join(support.TIMEOUT)


if __name__ == "__main__":
    unittest.main()
