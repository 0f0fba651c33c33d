"""scripts/check-docs finds a cited path or name() that is gone, in docs and
in comments, and passes what exists."""

import os
import subprocess
import sys
import tempfile
import unittest

import support

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(support.SOURCE)), "scripts", "check-docs")

FILES = {
    "docs/guide.md": "See cli/gone.cc, `tests/*.cc`, `samples/` and `writeAll()`.\n",
    "cli/run.cc": ('// Calls readAll() (cli/run.cc), never stale().\n'
                   'int readAll() { return 0; }\n'
                   'const char* kText = "cli/not/a/comment.cc and inString()";\n'),
    "tests/run_test.cc": "/* checks readAll()\n   and missing/path, lib/cmake/Velmora */\n",
    "python/tool.py": '"""Uses cli/run.cc and helper()."""\n# spelled() here\nx = 1\n',
    "samples/a.txt": "",
}


def check(root):
    r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, timeout=60)
    return r.returncode, sorted(r.stdout.decode().splitlines())


class CheckDocsTest(unittest.TestCase):
    def test_stale_citations_are_named_with_their_line(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            status, stale = check(root)
            self.assertEqual(status, 1)
            self.assertEqual(stale, [
                "cli/run.cc:1: stale() is nowhere in the code",
                "docs/guide.md:1: cli/gone.cc does not exist",
                "docs/guide.md:1: writeAll() is nowhere in the code",
                "python/tool.py:1: helper() is nowhere in the code",
                "python/tool.py:2: spelled() is nowhere in the code",
            ])
            with open(os.path.join(root, "cli", "gone.cc"), "w") as f:
                f.write("void writeAll() {}\nvoid stale() {}\nvoid helper(), spelled();\n")
            self.assertEqual(check(root), (0, []))


if __name__ == "__main__":
    unittest.main()
