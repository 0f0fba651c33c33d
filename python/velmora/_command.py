"""Finding the `velmora` command shipped with the package.

`python3 -m velmora` and velmora.dask run this command instead of copying
what it does, so both give exactly its bytes. It is the file
VELMORA_COMMAND names when that is set, else the one the build, the install
or the wheel put beside the package (recorded in _paths.py); never one found
on PATH, where a wrapper script of the same name would call itself.
"""

import os
import sys
from typing import List

from . import _errors

try:
    from . import _paths  # written by the build, the install or the wheel
except ImportError:
    _paths = None

COMMAND_VARIABLE = "VELMORA_COMMAND"
_NAME = "velmora.exe" if sys.platform == "win32" else "velmora"
_HERE = os.path.dirname(os.path.abspath(__file__))


def candidates() -> List[str]:
    """Paths tried for the command, in order."""
    if os.environ.get(COMMAND_VARIABLE):
        return [os.environ[COMMAND_VARIABLE]]
    tried = []
    for folder in getattr(_paths, "COMMAND_DIRS", ()) if _paths is not None else ():
        tried.append(os.path.normpath(os.path.join(_HERE, folder, _NAME)))
    return tried


def find() -> str:
    """The path of the command; VelmoraError naming the places tried."""
    tried = candidates()
    for path in tried:
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    raise _errors.VelmoraError(
        "cannot find the velmora command: looked at %s; set %s to its path"
        % (", ".join(tried) or "no configured place", COMMAND_VARIABLE)
    )
