"""Engines of their own: Summarizers and the module's per-thread engines give
on several threads exactly what one thread gives, str reaches the library as
UTF-8 with the command's replacements, the segmenter's switches never change
under a thread that cuts, and bad input is refused as before."""

import gc
import multiprocessing
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import warnings
import weakref

import support
import velmora
from velmora import _library

THREADS = 4

# (keyword arguments, whether the documents go in as GBK bytes)
CONFIGURATIONS = [
    ({}, False),
    ({"sentences": 3, "struct": {"茶山": 5, "公交": 2}}, False),
    ({"percent": 20}, False),
    # Tight: the UTF-8 form of many summaries does not fit, so the GBK
    # engine answers those.
    ({"capacity": 300}, False),
    ({"sentences": 2}, True),
    # A struct text in GBK bytes keeps str documents on the GBK engine.
    ({"struct": [("节水".encode("gbk"), 3)]}, False),
]


def quietly(call, *args, **kwargs):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*args, **kwargs)


def documents(encoded):
    docs = support.cut_documents(300, seed=23)
    if encoded:
        return [velmora._gbk.encode(d)[0] for d in docs]
    return docs


def on_threads(count, work):
    """[work(k) for k in range(count)], each on a thread of its own, all
    started together."""
    results = [None] * count
    errors = []
    start = threading.Barrier(count)

    def run(k):
        try:
            start.wait()
            results[k] = work(k)
        except BaseException as e:  # handed to the test's thread
            errors.append(e)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]
    return results


def held_engines(count, encoding):
    """The engines of `count` threads that all hold theirs at once."""
    held = threading.Barrier(count)

    def work(k):
        engine = _library.thread_engine(encoding)
        held.wait()
        return engine

    return on_threads(count, work)


def interleave(parts):
    """The documents' results back in order from every count-th slice."""
    merged = [None] * sum(len(p) for p in parts)
    for k, part in enumerate(parts):
        merged[k::len(parts)] = part
    return merged


class SameResultsOnThreadsTest(unittest.TestCase):
    # Warnings are filtered once here: the filter is the process's, not a
    # thread's.
    def setUp(self):
        self.warnings = warnings.catch_warnings()
        self.warnings.__enter__()
        warnings.simplefilter("ignore")

    def tearDown(self):
        self.warnings.__exit__(None, None, None)

    def test_a_summarizer_per_thread_gives_the_one_thread_results(self):
        for kwargs, encoded in CONFIGURATIONS:
            with self.subTest(kwargs=kwargs, encoded=encoded):
                docs = documents(encoded)
                one = velmora.Summarizer(**kwargs)
                expected = [one.summarize(d) for d in docs]
                reports = [one.explain(d) for d in docs[:40]]
                summarizers = [velmora.Summarizer(**kwargs) for _ in range(THREADS)]
                parts = on_threads(THREADS, lambda k: [summarizers[k].summarize(d)
                                                       for d in docs[k::THREADS]])
                assert interleave(parts) == expected
                # Every thread all the documents, in another order each.
                got = on_threads(THREADS, lambda k: [summarizers[k].summarize(d)
                                                     for d in docs[k:] + docs[:k]])
                for k in range(THREADS):
                    assert got[k] == expected[k:] + expected[:k]
                got = on_threads(THREADS, lambda k: [summarizers[k].explain(d)
                                                     for d in docs[:40]])
                assert got == [reports] * THREADS

    def test_the_module_functions_use_an_engine_per_thread(self):
        docs = documents(False)
        expected = [velmora.summarize(d, sentences=3) for d in docs]
        words = [velmora.keywords(d, k=5) for d in docs[:30]]

        def work(k):
            mine = _library.thread_engine(_library.UTF8)
            summaries = [velmora.summarize(d, sentences=3) for d in docs[k::THREADS]]
            found = [velmora.keywords(d, k=5) for d in docs[:30]]
            assert _library.thread_engine(_library.UTF8) is mine
            return summaries, found, mine

        results = on_threads(THREADS, work)
        assert interleave([r[0] for r in results]) == expected
        assert [r[1] for r in results] == [words] * THREADS
        # One engine each; the threads that come next take them over.
        first = {id(r[2]) for r in results}
        assert len(first) == THREADS
        gc.collect()
        later = held_engines(THREADS, _library.UTF8)
        assert {id(e) for e in later} == first

    def test_engines_of_ended_threads_beyond_the_idle_ones_are_closed(self):
        count = _library.IDLE_LIMIT + THREADS
        taken = [weakref.ref(e) for e in held_engines(count, _library.GBK)]
        gc.collect()
        idle = _library.PROCESS.idle[_library.GBK]
        assert len(idle) == _library.IDLE_LIMIT
        assert all(e.pointer for e in idle)
        closed = [ref() for ref in taken if ref() not in idle]
        assert all(e is None or not e.pointer for e in closed)
        assert len(closed) == THREADS

    def test_a_shared_summarizer_lends_its_engine_to_one_thread_at_a_time(self):
        docs = documents(False)
        shared = velmora.Summarizer(sentences=4)
        expected = [shared.summarize(d) for d in docs]
        parts = on_threads(THREADS, lambda k: [shared.summarize(d) for d in docs[k::THREADS]])
        assert interleave(parts) == expected


class SwitchesTest(unittest.TestCase):
    CUT = "他来到了网易杭研大厦"

    def tearDown(self):
        velmora.clear_words()

    def test_hmm_and_user_words_never_change_under_another_threads_cut(self):
        # Thread 0 asks for the HMM and changes user words while the others
        # cut with the process's setting: each gets its own setting's
        # results, every time.
        docs = documents(False)[:60]
        expected = quietly(lambda: [velmora.summarize(d) for d in docs])
        plain = velmora.segment(self.CUT)
        with_hmm = velmora.segment(self.CUT, hmm=True)
        assert plain != with_hmm and "杭研" in with_hmm

        def work(k):
            got = []
            for d in docs:
                if k == 0:
                    got.append(velmora.segment(self.CUT, hmm=True))
                    # A word none of the documents holds.
                    velmora.add_word("鲲鹏翱翔")
                    velmora.clear_words()
                else:
                    got.append((velmora.segment(self.CUT), quietly(velmora.summarize, d)))
            return got

        results = on_threads(THREADS, work)
        assert results[0] == [with_hmm] * len(docs)
        for k in range(1, THREADS):
            assert results[k] == [(plain, s) for s in expected]
        assert velmora.segment(self.CUT) == plain


class Utf8Test(unittest.TestCase):
    def test_characters_gbk_lacks_give_the_commands_bytes(self):
        tea = support.sample("tea").decode("utf-8")
        transit = support.sample("transit").decode("utf-8")
        marked = tea.replace("。", "😀𠀀•€。", 4)
        cases = [
            (marked, [], {}),
            ("\ufeff" + marked.replace("\n", "\r\n"), ["-n", "3"], {"sentences": 3}),
            ("\ufeff\ufeff" + marked, [], {}),
            ("😀" * 50 + "\n" + transit.replace("公交", "公交🚌"), ["-p", "30"], {"percent": 30}),
            (transit, ["--struct", "🚌公交:9", "-n", "2"], {"struct": {"🚌公交": 9},
                                                           "sentences": 2}),
            (marked, ["--capacity", "200"], {"capacity": 200}),
        ]
        for text, args, kwargs in cases:
            with self.subTest(args=args, start=text[:3]):
                expected, _, status = support.cli("summarize", *args, data=text.encode("utf-8"))
                assert status == 0
                got = quietly(velmora.summarize, text, **kwargs)
                assert got == expected.decode("utf-8")[:-1]
                assert quietly(lambda: velmora.Summarizer(**kwargs).summarize(text)) == got
                assert quietly(velmora.explain, text, **kwargs).summary == got

    def test_a_capacity_the_utf8_form_overflows_gives_the_gbk_summary(self):
        # Between the GBK size and the UTF-8 size of the summary.
        text = support.sample("tea").decode("utf-8").replace("。", "😀。")
        gbk = quietly(velmora.summarize, velmora._gbk.encode(text)[0])
        whole = quietly(velmora.summarize, text)
        assert len(whole.encode("utf-8")) > len(gbk) + 1
        for capacity in (len(gbk) + 1, len(gbk) + 2, len(whole.encode("utf-8"))):
            with self.subTest(capacity=capacity):
                expected, _, _ = support.cli("summarize", "--capacity", str(capacity),
                                             data=text.encode("utf-8"))
                got = quietly(velmora.summarize, text, capacity=capacity)
                assert got == whole == expected.decode("utf-8")[:-1]
                report = quietly(velmora.explain, text, capacity=capacity)
                copied = "".join(text[s.start:s.end] for s in report.sentences if s.copied)
                assert copied.replace("\n", "").replace("😀", "〓") == got

    def test_report_offsets_count_the_callers_characters(self):
        text = "\ufeff" + support.sample("report").decode("utf-8").replace("，", "😀，", 9)
        for capacity in (32768, 400):
            with self.subTest(capacity=capacity):
                report = quietly(velmora.explain, text, capacity=capacity)
                assert report.path == "sentences"
                copied = [text[s.start:s.end] for s in report.sentences if s.copied]
                joined = "".join(copied).replace("\n", "").replace("😀", "〓")
                assert joined == report.summary
                assert all(text[s.start] not in "\ufeff\n" for s in report.sentences)


class RefusedTest(unittest.TestCase):
    def test_lone_surrogates_and_nul_are_refused_before_the_library(self):
        cases = [
            (velmora.summarize, ("前文\ud800后文。",), "lone surrogate U+D800 at index 2"),
            (velmora.explain, ("前\udfff",), "lone surrogate U+DFFF at index 1"),
            (velmora.keywords, ("\udc80",), "lone surrogate U+DC80 at index 0"),
            (velmora.segment, ("a\ud83d",), "lone surrogate U+D83D at index 1"),
            (velmora.Summarizer().summarize, ("x\ud800",), "lone surrogate"),
            (velmora.summarize, ("x",), "lone surrogate", {"struct": ["标\udc00题"]}),
            (velmora.summarize, ("前文\0后文",), "NUL character at index 2"),
        ]
        for case in cases:
            call, args, message = case[:3]
            kwargs = case[3] if len(case) > 3 else {}
            with self.subTest(call=call.__name__, args=args, kwargs=kwargs):
                with self.assertRaises(ValueError) as caught:
                    call(*args, **kwargs)
                assert message in str(caught.exception)

    def test_the_librarys_refusals_carry_its_sentence(self):
        engine = _library.open_engine(_library.UTF8)
        none = (None, 0)
        for data, error, words in [
            (b"\xe5\x85\xa8\xff\xe5\xb9\xb4", ValueError, "not valid UTF-8"),
            (b"\xed\xa0\x80", ValueError, "not valid UTF-8"),  # an encoded surrogate
            (b"ab\0cd", velmora.VelmoraError, "NUL byte at offset 2"),
        ]:
            with self.subTest(data=data):
                with self.assertRaises(error) as caught:
                    engine.summarize(data, none, 5, False, 100)
                assert words in str(caught.exception)
        bad_struct = _library.struct_array([(b"\xff", 1)]), 1
        with self.assertRaises(ValueError) as caught:
            engine.summarize("全年新增节水型企业。".encode("utf-8"), bad_struct, 5, False, 100)
        assert "structured text 0 is not valid UTF-8" in str(caught.exception)
        # The engine goes on after a refusal.
        text = support.sample("news")
        assert engine.summarize(text, none, 5, False, len(text) * 2).decode("utf-8") == \
            velmora.summarize(text.decode("utf-8"))
        engine.close()
        engine.close()

    def test_a_dictionary_that_does_not_load_is_named_in_the_librarys_words(self):
        code = ("import velmora\n"
                "try:\n velmora.summarize('全年新增节水型企业。')\n"
                "except velmora.DictionaryError as e:\n print(e.cause); print(e.detail); print(e)")
        with tempfile.TemporaryDirectory() as tmp:
            r = subprocess.run([sys.executable, "-c", code], capture_output=True,
                               env=dict(os.environ, VELMORA_DICT_DIR=tmp), timeout=support.TIMEOUT)
        assert r.returncode == 0, r.stderr
        cause, detail, message = r.stdout.decode("utf-8").splitlines()
        assert cause == "file missing"
        assert tmp in detail and "nlpe.dict" in detail
        assert detail in message and "%s: file missing" % tmp in message

    def test_a_closed_summarizer_refuses_calls(self):
        with velmora.Summarizer() as s:
            assert s.summarize("太短了。") == ""
        for call in (s.summarize, s.explain):
            with self.assertRaises(ValueError):
                call("太短了。")
        s.close()


# Set before the fork, so that the children inherit it as it is (a pickled
# copy would come with a fresh lock).
_INHERITED = None


def _summarize_inherited(text):
    got = _INHERITED.summarize(text)
    _INHERITED.close()
    return got


class ForkTest(unittest.TestCase):
    def test_a_child_uses_and_closes_a_summarizer_whose_lock_a_parent_thread_held(self):
        global _INHERITED
        text = support.sample("report").decode("utf-8")
        _INHERITED = velmora.Summarizer(sentences=2)
        expected = _INHERITED.summarize(text)
        # As if another thread were in a call when the fork came.
        _INHERITED._lock.acquire()
        try:
            # A child each time: each closes the Summarizer it inherited.
            with multiprocessing.get_context("fork").Pool(2, maxtasksperchild=1) as pool:
                got = pool.map_async(_summarize_inherited, [text] * 4).get(support.TIMEOUT)
        finally:
            _INHERITED._lock.release()
        assert got == [expected] * 4
        assert _INHERITED.summarize(text) == expected


if __name__ == "__main__":
    unittest.main()
