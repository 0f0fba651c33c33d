"""jieba.analyse's functions on velmora: `import velmora as jieba` gives
jieba.analyse.extract_tags and textrank with jieba's signatures and return
shapes, through the library; TextRank gives jieba's words and weights where
the two segmenters cut alike, TF-IDF its top words on texts without
recurring compounds; the command ranks the same words."""

import unittest

import jieba as real_jieba
import jieba.analyse as real_analyse

import support
import velmora
import velmora as jieba
from velmora import posseg

real_jieba.setLogLevel(60)

# Texts written for these tests, which the two segmenters cut alike.
TEXTS = [
    "城市公交公司今年更新了一批电动公交车，新车安装了智能调度终端。调度中心根据客流数据调整"
    "发车间隔，乘客在站台等车的时间明显缩短。公交公司还计划在明年开通三条社区线路，方便居民出行。",
    "茶农在春季采摘鲜叶，合作社统一收购并加工成绿茶。合作社通过网络直播销售茶叶，茶叶的价格比"
    "去年提高了两成，茶农的收入也随之增加。",
    "学校图书馆延长了开放时间，学生可以在晚上借阅图书。图书馆还增加了自习座位，并举办读书分享"
    "活动，吸引了很多学生参加。",
]
# jieba's TF-IDF has no merged terms: 研究人员 ranks where jieba has 人员.
COMPOUND = ("研究人员设计了一种新的控制器，用于飞行器的姿态控制。仿真结果表明，这种控制器能够减少"
            "计算时间，并且具有较好的稳定性。研究人员还比较了不同控制方法的性能。")


def is_pair(value):
    return hasattr(value, "word") and hasattr(value, "flag") and len(tuple(value)) == 2


def shape(found):
    """The shape of a result: per item "word", "pair", ("word", float)..."""
    def one(item):
        if isinstance(item, tuple):
            return tuple(one(part) for part in item)
        if isinstance(item, str):
            return "word"
        if is_pair(item):
            return "pair"
        if isinstance(item, float):
            return "weight"
        return type(item).__name__
    return sorted({one(item) for item in found}, key=repr)


# Calls of a jieba script on (analyse module, text): their results must have
# jieba's shape, and with a topK its length (all of them depends on the
# method: the library's TF-IDF merges and leaves function words out).
CALLS = [
    ("extract_tags", lambda a, t: a.extract_tags(t)),
    ("extract_tags, 3", lambda a, t: a.extract_tags(t, topK=3)),
    ("extract_tags, positional", lambda a, t: a.extract_tags(t, 3, True)),
    ("extract_tags, weights", lambda a, t: a.extract_tags(t, withWeight=True)),
    ("extract_tags, flags without tags", lambda a, t: a.extract_tags(t, withFlag=True)),
    ("extract_tags, tags", lambda a, t: a.extract_tags(t, allowPOS=("n", "vn"))),
    ("extract_tags, tags and flags",
     lambda a, t: a.extract_tags(t, allowPOS=["n", "vn"], withFlag=True)),
    ("extract_tags, all of it",
     lambda a, t: a.extract_tags(t, 5, True, ("n", "v"), True)),
    ("extract_tags, topK None", lambda a, t: a.extract_tags(t, topK=None)),
    ("textrank", lambda a, t: a.textrank(t)),
    ("textrank, 3", lambda a, t: a.textrank(t, topK=3)),
    ("textrank, weights", lambda a, t: a.textrank(t, withWeight=True)),
    ("textrank, flags", lambda a, t: a.textrank(t, withFlag=True)),
    ("textrank, flags and weights", lambda a, t: a.textrank(t, 4, True, withFlag=True)),
    ("textrank, nouns", lambda a, t: a.textrank(t, allowPOS=("n",))),
    ("textrank, topK 0", lambda a, t: a.textrank(t, topK=0)),
]


class AnalyseTest(unittest.TestCase):
    def test_reachable_as_jieba_analyse(self):
        self.assertIs(jieba.analyse, velmora.analyse)
        self.assertTrue(callable(jieba.analyse.extract_tags))
        self.assertTrue(callable(jieba.analyse.textrank))
        self.assertIn("analyse", velmora.__all__)

    def test_return_shapes_are_jiebas(self):
        text = TEXTS[0]
        for name, call in CALLS:
            with self.subTest(name):
                mine, theirs = call(jieba.analyse, text), call(real_analyse, text)
                self.assertIsInstance(mine, list)
                self.assertEqual(shape(theirs), shape(mine))
                if "topK" not in name:
                    self.assertEqual(len(theirs), len(mine))

    def test_textrank_ranks_as_jieba(self):
        for text in TEXTS + [COMPOUND]:
            with self.subTest(text[:8]):
                mine = jieba.analyse.textrank(text, topK=10, withWeight=True)
                theirs = real_analyse.textrank(text, topK=10, withWeight=True)
                self.assertEqual([w for w, _ in theirs], [w for w, _ in mine])
                for (_, a), (_, b) in zip(mine, theirs):
                    self.assertAlmostEqual(a, b, places=12)
                self.assertEqual(1.0, mine[0][1])
                flagged = jieba.analyse.textrank(text, topK=5, withFlag=True)
                self.assertEqual([tuple(p) for p in real_analyse.textrank(text, topK=5,
                                                                          withFlag=True)],
                                 [tuple(p) for p in flagged])

    def test_extract_tags_top_words_are_jiebas(self):
        for text in TEXTS:
            for allow in ((), ("n", "vn"), ("n",)):
                with self.subTest(text=text[:8], allow=allow):
                    self.assertEqual(real_analyse.extract_tags(text, topK=3, allowPOS=allow),
                                     jieba.analyse.extract_tags(text, topK=3, allowPOS=allow))
        # A recurring compound comes out whole; jieba has its last word.
        self.assertIn("研究人员", jieba.analyse.extract_tags(COMPOUND, topK=3))
        self.assertIn("人员", real_analyse.extract_tags(COMPOUND, topK=3))

    def test_tags_filter_words(self):
        text = TEXTS[0]
        tags = dict(posseg.lcut(text))
        for allow in (("n",), ("n", "v"), ("n", "vn")):
            with self.subTest(allow):
                for method in (jieba.analyse.extract_tags, jieba.analyse.textrank):
                    found = method(text, topK=0, allowPOS=allow, withFlag=True)
                    self.assertTrue(found)
                    for p in found:
                        self.assertIn(p.flag, allow)
                        self.assertEqual(tags[p.word], p.flag)
        # Unlike jieba's textrank, no tags at all lets every word through.
        self.assertEqual([], real_analyse.textrank(text, allowPOS=()))
        every = jieba.analyse.textrank(text, topK=0, allowPOS=())
        self.assertTrue(set(jieba.analyse.textrank(text, topK=0)) < set(every))
        # Flags come with tags only, as in jieba.
        self.assertTrue(all(isinstance(w, str) for w in jieba.analyse.extract_tags(text,
                                                                                  withFlag=True)))

    def test_inputs_and_refusals(self):
        text = TEXTS[1]
        expected = jieba.analyse.textrank(text)
        for form in (text.encode("utf-8"), text.encode("gbk"), bytearray(text.encode("utf-8"))):
            with self.subTest(type(form).__name__):
                self.assertEqual(expected, jieba.analyse.textrank(form))
        for empty in ("", " ", "，。"):
            self.assertEqual([], jieba.analyse.extract_tags(empty, allowPOS=("n",)))
            self.assertEqual([], jieba.analyse.textrank(empty))
        # At most 100, however many are asked for.
        long_text = "".join(TEXTS) * 3
        self.assertLessEqual(len(jieba.analyse.extract_tags(long_text, topK=500)), 100)
        refused = [
            ("tag not str", dict(allowPOS=("n", 3)), TypeError),
            ("topK not int", dict(topK="5"), TypeError),
            ("topK bool", dict(topK=True), TypeError),
            ("tag too long", dict(allowPOS=("abcdefgh",)), velmora.VelmoraError),
            ("tag not ASCII", dict(allowPOS=("名词",)), ValueError),
        ]
        for name, arguments, error in refused:
            with self.subTest(name):
                for method in (jieba.analyse.extract_tags, jieba.analyse.textrank):
                    with self.assertRaises(error):
                        method(text, **arguments)

    def test_the_command_ranks_the_same_words(self):
        # The command cuts without the HMM unless told: --hmm as jieba.
        text = TEXTS[2]
        for arguments, expected in (
            (["--textrank"], jieba.analyse.textrank(text, topK=5)),
            (["--allow-pos", "n,vn"], jieba.analyse.extract_tags(text, topK=5,
                                                                 allowPOS=("n", "vn"))),
        ):
            with self.subTest(arguments):
                out, err, status = support.cli("keywords", "--hmm", "-k", "5", *arguments,
                                               data=text.encode("utf-8"))
                self.assertEqual(0, status, err)
                self.assertEqual(expected, out.decode("utf-8").split())
        out, err, status = support.cli("keywords", "--allow-pos", "n;toolongtag",
                                       data=text.encode("utf-8"))
        self.assertEqual(1, status)
        self.assertIn("allowTags", err)


if __name__ == "__main__":
    unittest.main()
