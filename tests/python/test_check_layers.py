"""scripts/check-layers names every include that runs up a floor, and lets
through includes down a floor, within a folder, beside the file, and from
tests; a test beside its unit keeps to its floor and alone may include the
tests' support."""

import os
import subprocess
import sys
import tempfile
import unittest

import support

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(support.SOURCE)), "scripts", "check-layers")

FILES = {
    "util/bytes.h": "",
    "words/table.h": '#include "util/bytes.h"\n',
    "words/table.cc": '#include "words/table.h"\n#include "engine/facade.h"\n#include <vector>\n',
    "engine/facade.h": '#include "words/table.h"\n#include "summary/gone.h"\n',
    "include/velmora.h": "",
    "api/exports.cc": '#include "velmora.h"\n#include "engine/facade.h"\n',
    "cli/options.h": "",
    "cli/job/run.h": '#include "cli/options.h"\n  #  include "cli/system/host.h"\n',
    "cli/system/host.h": '#include "cli/job/run.h"\n',
    "cli/main.cc": '#include "cli/job/run.h"\n#include "velmora.h"\n',
    "tests/any_test.cc": '#include "cli/main.cc"\n#include "engine/facade.h"\n',
    "tests/support.h": '#include "engine/facade.h"\n',
    "words/table_test.cc": '#include "words/table.h"\n#include "tests/support.h"\n',
    "words/table_test_support.h": '#include "tests/support.h"\n',
    "words/counting.cc": '#include "tests/support.h"\n',
    "util/bytes_test.cc": '#include "words/table.h"\n',
}


def check(root):
    r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, timeout=60)
    return r.returncode, sorted(r.stdout.decode().splitlines())


class CheckLayersTest(unittest.TestCase):
    def test_includes_up_a_floor_are_named_with_their_line(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in FILES.items():
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            status, found = check(root)
            self.assertEqual(status, 1)
            self.assertEqual(found, [
                "cli/job/run.h:1: includes cli/options.h (cli is not below cli/job)",
                "cli/system/host.h:1: includes cli/job/run.h (cli/job is not below cli/system)",
                "util/bytes_test.cc:1: includes words/table.h (words is not below util)",
                "words/counting.cc:1: includes tests/support.h (only tests include tests/)",
                "words/table.cc:2: includes engine/facade.h (engine is not below words)",
            ])
            for name in ("words/table.cc", "cli/job/run.h", "cli/system/host.h",
                         "words/counting.cc", "util/bytes_test.cc"):
                with open(os.path.join(root, name), "w") as f:
                    f.write('#include "util/bytes.h"\n')
            self.assertEqual(check(root), (0, []))


if __name__ == "__main__":
    unittest.main()
