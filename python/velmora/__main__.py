"""python3 -m velmora: the `velmora` command shipped with the package.

    python3 -m velmora summarize --jsonl docs.jsonl
    python3 -m velmora segment --help

Takes exactly the command's arguments and gives its output bytes and its
exit status, because it runs the command itself (on POSIX it replaces this
process with it). When the command cannot be found the status is 3, as for
a library that did not load.
"""

import os
import subprocess
import sys
from typing import List, Optional

from . import VelmoraError, _command

_EXIT_SETUP = 3


def main(argv: Optional[List[str]] = None) -> int:
    args = sys.argv[1:] if argv is None else list(argv)
    try:
        command = _command.find()
    except VelmoraError as e:
        sys.stderr.write("velmora: %s\n" % e)
        return _EXIT_SETUP
    if os.name == "posix" and argv is None:
        # Nothing of Python stays between the command and its streams; file
        # names that are not UTF-8 go back out as the bytes they came in as.
        sys.stdout.flush()
        os.execv(command, [command, *args])
    return subprocess.call([command, *args])


if __name__ == "__main__":
    sys.exit(main())
