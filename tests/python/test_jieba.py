"""jieba's functions on velmora: a jieba script runs with `import velmora as
jieba`, giving jieba's own results where the two segmenters agree; offsets
are characters of the str; posseg pairs behave as jieba's; user words carry
their tags, from files and file objects; suggest_freq does jieba's
arithmetic; velmora.segment keeps characters GBK lacks, as the command."""

import concurrent.futures
import io
import os
import tempfile
import types
import unittest
import warnings

import jieba as real_jieba
import jieba.posseg as real_posseg

import support
import velmora
import velmora as jieba
from velmora import posseg

real_jieba.setLogLevel(60)

# Sentences from jieba's own documentation, which the two cut alike.
SENTENCES = [
    "我来到北京清华大学",
    "他来到了网易杭研大厦",
    "小明硕士毕业于中国科学院计算所，后在日本京都大学深造",
    "永和服装饰品有限公司",
    "我爱北京天安门",
    "如果放到post中将出错。",
    "今天天气不错",
]

# One line of each kind of text: a character GBK lacks, the euro sign (GBK's
# byte 0x80), a byte-order mark, traditional characters, letters and
# digits, blanks, a NUL and a line break.
ODD = "\ufeff😀今天€很好，Café 3.5元\t臺灣的天氣 \0 我們\r\n下雨了😀"


def real():
    """A fresh jieba with jieba.posseg over it, as the two modules are."""
    tokenizer = real_jieba.Tokenizer()
    tokenizer.initialize()
    tagger = real_posseg.POSTokenizer(tokenizer)
    return tokenizer, tagger


def pairs(found):
    return [tuple(p) for p in found]


# The calls of a jieba script, made on (jieba, posseg): every value must be
# the same for velmora and for jieba.
SCRIPT = [
    ("lcut", lambda j, p, s: j.lcut(s)),
    ("cut is a generator", lambda j, p, s: list(j.cut(s))),
    ("cut, HMM off", lambda j, p, s: list(j.cut(s, HMM=False))),
    ("full mode", lambda j, p, s: j.lcut(s, cut_all=True)),
    ("full mode, positional", lambda j, p, s: list(j.cut(s, True))),
    ("search mode", lambda j, p, s: list(j.cut_for_search(s))),
    ("lcut_for_search", lambda j, p, s: j.lcut_for_search(s, HMM=False)),
    ("tokenize", lambda j, p, s: list(j.tokenize(s))),
    ("tokenize search", lambda j, p, s: list(j.tokenize(s, mode="search"))),
    ("posseg.lcut, HMM off", lambda j, p, s: pairs(p.lcut(s, HMM=False))),
    ("posseg pairs print", lambda j, p, s: " ".join(str(w) for w in p.cut(s, HMM=False))),
    ("posseg unpacks", lambda j, p, s: [(w, f) for w, f in p.cut(s, HMM=False)]),
    ("bytes in, str out", lambda j, p, s: j.lcut(s.encode("utf-8"))),
]


class JiebaScriptTest(unittest.TestCase):
    def tearDown(self):
        velmora.clear_words()

    def test_the_script_gives_jiebas_values(self):
        tokenizer, tagger = real()
        for name, call in SCRIPT:
            for sentence in SENTENCES:
                with self.subTest(call=name, sentence=sentence):
                    assert call(jieba, posseg, sentence) == call(tokenizer, tagger, sentence)

    def test_user_words_as_jieba_takes_them(self):
        tokenizer, tagger = real()
        sentence = "他来到了网易杭研大厦，看了台中的鑫淼垚"
        steps = [
            lambda j: j.add_word("杭研", tag="nz"),
            lambda j: j.add_word("鑫淼垚", 20000, "nr"),
            lambda j: j.suggest_freq("台中", tune=True),
            lambda j: j.del_word("大厦"),
        ]
        for step in steps:
            step(jieba)
            step(tokenizer)
            assert jieba.lcut(sentence, HMM=False) == tokenizer.lcut(sentence, HMM=False)
        found = pairs(posseg.lcut(sentence, HMM=False))
        assert ("杭研", "nz") in found and ("鑫淼垚", "nr") in found
        assert found == pairs(tagger.lcut(sentence, HMM=False))

    def test_generators_and_lists(self):
        assert isinstance(jieba.cut("今天"), types.GeneratorType)
        assert isinstance(jieba.cut_for_search("今天"), types.GeneratorType)
        assert isinstance(posseg.cut("今天"), types.GeneratorType)
        assert isinstance(jieba.tokenize("今天"), types.GeneratorType)
        assert jieba.lcut("") == [] and posseg.lcut("") == [] and list(jieba.tokenize("")) == []
        # jieba reads bytes as UTF-8, else GBK.
        assert jieba.lcut("我爱北京天安门".encode("gbk")) == ["我", "爱", "北京", "天安门"]
        assert pairs(posseg.lcut("天安门".encode("utf-8"))) == [("天安门", "ns")]

    def test_refusals(self):
        # As in jieba, tokenize refuses bytes when it is iterated.
        tokens = jieba.tokenize(b"abc")
        with self.assertRaises(ValueError):
            next(tokens)
        with self.assertRaises(ValueError):
            list(jieba.tokenize("今天", mode="fast"))
        for bad in (None, 5, ["今天"]):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    jieba.lcut(bad)
        with self.assertRaises(ValueError):
            jieba.lcut("a\ud800b")
        with self.assertRaises(ValueError):
            jieba.initialize("dict.txt")
        jieba.initialize()


class OffsetsTest(unittest.TestCase):
    # More tokens than bytes / 2 at the end: the library is asked again with
    # room for all of them.
    TEXTS = SENTENCES + [ODD, "", " ", "😀", "€", "\r\n", "abc😀def", "２０２４年１２月",
                         "a " * 300, "中华人民共和国" * 50]

    def test_offsets_are_characters_of_the_str(self):
        for text in self.TEXTS:
            for mode in ("default", "search"):
                for hmm in (True, False):
                    with self.subTest(text=text, mode=mode, hmm=hmm):
                        tokens = list(jieba.tokenize(text, mode=mode, HMM=hmm))
                        for word, start, end in tokens:
                            assert text[start:end] == word
                        if mode == "default":
                            # Every character in one word, in order.
                            assert "".join(w for w, _, _ in tokens) == text
                            assert all(a[2] == b[1] for a, b in zip(tokens, tokens[1:]))
                            assert jieba.lcut(text, HMM=hmm) == [w for w, _, _ in tokens]
                        else:
                            # Each word of the search mode lies inside a word
                            # of the default cut.
                            plain = list(jieba.tokenize(text, HMM=hmm))
                            assert all(any(s <= a and b <= e for _, s, e in plain)
                                       for _, a, b in tokens)

    def test_characters_gbk_lacks_are_kept(self):
        words = jieba.lcut(ODD)
        assert words[:2] == ["\ufeff", "😀"] and words[-1] == "😀"
        assert "€" in words and "\0" in words
        full = jieba.lcut(ODD, cut_all=True)
        assert "😀" in full and "€" in full
        assert [w for w, _ in posseg.lcut(ODD)][-1] == "😀"


class ThreadsTest(unittest.TestCase):
    def test_threads_get_what_one_thread_gets(self):
        # Calls with the HMM on switch it for the process while they run;
        # calls beside them must still see their own setting.
        calls = [
            lambda s: jieba.lcut(s),
            lambda s: jieba.lcut(s, HMM=False),
            lambda s: jieba.lcut(s, cut_all=True),
            lambda s: list(jieba.tokenize(s, mode="search")),
            lambda s: pairs(posseg.lcut(s)),
            lambda s: velmora.segment(s),
        ]
        expected = [[call(s) for s in SENTENCES] for call in calls]

        def run(k):
            return [[calls[k](s) for s in SENTENCES] for _ in range(20)]

        with concurrent.futures.ThreadPoolExecutor(len(calls)) as pool:
            found = list(pool.map(run, range(len(calls))))
        for k, rounds in enumerate(found):
            assert all(got == expected[k] for got in rounds), k


class PossegTest(unittest.TestCase):
    def test_pairs(self):
        found = posseg.lcut("我爱北京天安门")
        first = found[0]
        assert (first.word, first.flag) == ("我", "r")
        word, flag = found[-1]
        assert (word, flag) == ("天安门", "ns")
        assert str(first) == "我/r" and repr(first) == "pair('我', 'r')"
        assert first.encode("utf-8") == "我/r".encode("utf-8")
        assert first == posseg.pair("我", "r") and first != posseg.pair("我", "n")
        assert first != ("我", "r")
        assert hash(first) == hash("我")
        assert sorted(found)[0].word == min(w for w, _ in found)
        assert str(first) == str(real_posseg.pair("我", "r"))
        assert repr(first) == repr(real_posseg.pair("我", "r"))

    def test_tags_of_words_that_are_not_chinese(self):
        # jieba.posseg's own tags with its HMM on (without it jieba calls a
        # number "eng"; velmora always "m").
        _, tagger = real()
        for text in ("post 2024 。", "iPhone15发布", "第3.5版", "价格100元"):
            with self.subTest(text=text):
                assert pairs(posseg.lcut(text)) == pairs(tagger.lcut(text))
        assert pairs(posseg.lcut("post 2024", HMM=False)) == [
            ("post", "eng"), (" ", "x"), ("2024", "m")]

    def test_the_hmm_tags_what_no_word_covers(self):
        # jieba.posseg's HMM: 杭研 stays apart there, unlike the plain cut.
        tokenizer, tagger = real()
        for sentence in SENTENCES:
            with self.subTest(sentence=sentence):
                assert pairs(posseg.lcut(sentence)) == pairs(tagger.lcut(sentence))


class UserDictionaryTest(unittest.TestCase):
    BODY = "鑫淼垚 20000 nr\n\n杭研 nz\nabc 3\n台中\n"
    SENTENCE = "他来到了网易杭研大厦，看了台中的鑫淼垚"

    def tearDown(self):
        velmora.clear_words()

    def check_loaded(self):
        found = pairs(posseg.lcut(self.SENTENCE, HMM=False))
        assert ("鑫淼垚", "nr") in found and ("杭研", "nz") in found
        assert "台中" in jieba.lcut(self.SENTENCE, HMM=False)

    def test_paths_and_file_objects(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "user.dict")
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(self.BODY)
            gbk = os.path.join(tmp, "user-gbk.dict")
            with open(gbk, "wb") as f:
                f.write(self.BODY.encode("gbk"))
            cases = [
                ("path", lambda: path, path),
                ("text file", lambda: open(path, encoding="utf-8"), path),
                ("text file with a mark", lambda: open(path, encoding="utf-8-sig"), path),
                ("binary file", lambda: open(path, "rb"), path),
                ("GBK binary file", lambda: open(gbk, "rb"), gbk),
                ("StringIO", lambda: io.StringIO("\ufeff" + self.BODY), None),
                ("BytesIO in GBK", lambda: io.BytesIO(self.BODY.encode("gbk")), None),
            ]
            for name, source, label in cases:
                with self.subTest(source=name):
                    given = source()
                    with warnings.catch_warnings(record=True) as caught:
                        warnings.simplefilter("always")
                        assert velmora.load_userdict(given) == 3
                    if hasattr(given, "close"):
                        given.close()
                    # The skipped line, by the name jieba gives a file.
                    assert [w.category for w in caught] == [velmora.UserDictWarning]
                    where = str(caught[0].message).split(": ")[0]
                    assert where == "%s:4" % (label if label else repr(given))
                    assert caught[0].filename == __file__
                    self.check_loaded()
                    velmora.clear_words()

    def test_a_file_object_of_another_kind_is_refused(self):
        class Odd:
            def read(self):
                return 5

        with self.assertRaises(TypeError):
            velmora.load_userdict(Odd())

    def test_tags_of_added_words(self):
        velmora.add_word("鑫淼垚", tag="nr")
        assert pairs(posseg.lcut("鑫淼垚来了", HMM=False))[0] == ("鑫淼垚", "nr")
        velmora.add_word("天安门", tag="nz")  # a dictionary word takes the user's tag
        assert pairs(posseg.lcut("天安门", HMM=False)) == [("天安门", "nz")]
        velmora.add_word("天安门", 10)  # no tag: it keeps the tag it has
        assert pairs(posseg.lcut("天安门", HMM=False)) == [("天安门", "nz")]
        for bad, error in (("n1", ValueError), ("toolongtag", ValueError), (3, TypeError),
                           ("名词", ValueError)):
            with self.subTest(tag=bad):
                with self.assertRaises(error):
                    velmora.add_word("鑫淼", tag=bad)


class SuggestFreqTest(unittest.TestCase):
    # jieba's own values, each from a fresh jieba: pieces to cut apart, and
    # words to keep whole.
    CASES = [("中", "将"), "台中", ("今天", "天气"), "今天天气", ("北京", "大学"), "北京大学",
             "鑫淼垚", ("上", "海"), "清华大学深造"]

    def tearDown(self):
        velmora.clear_words()

    def test_jiebas_arithmetic(self):
        tokenizer, _ = real()
        for segment in self.CASES:
            with self.subTest(segment=segment):
                assert jieba.suggest_freq(segment) == tokenizer.suggest_freq(segment)
        assert jieba.suggest_freq(["中", "将"]) == jieba.suggest_freq(("中", "将")) == 494

    def test_tune_changes_the_cut(self):
        text = "如果放到post中将出错。"
        assert "中将" in jieba.lcut(text, HMM=False)
        jieba.suggest_freq(("中", "将"), tune=True)
        assert jieba.lcut(text, HMM=False)[3:5] == ["中", "将"]
        assert "台中" not in jieba.lcut("「台中」正确应该不会被切开", HMM=False)
        jieba.suggest_freq("台中", True)
        assert "台中" in jieba.lcut("「台中」正确应该不会被切开", HMM=False)

    def test_refusals(self):
        for bad in (None, 5, b"\xcc\xa8\xd6\xd0"):
            with self.subTest(bad=bad):
                with self.assertRaises(TypeError):
                    jieba.suggest_freq(bad)


class SegmentKeepsCharactersTest(unittest.TestCase):
    def test_as_the_command(self):
        text = "Café 😀好的  天气。\n\n我们 去😀\r\nend€"
        expected, _, status = support.cli("segment", "-d", "|", data=text.encode("utf-8"))
        assert status == 0
        lines = ["|".join(velmora.segment(line.rstrip("\r"))) for line in text.split("\n")]
        assert "\n".join(lines) + "\n" == expected.decode("utf-8")
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # nothing replaced, nothing to say
            assert velmora.segment("\ufeff😀今天") == ["😀", "今天"]
        with self.assertRaises(ValueError):
            velmora.segment("a\0b")


if __name__ == "__main__":
    unittest.main()
