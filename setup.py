"""The native half of the wheel: CMake builds it, setuptools packs it.

VELMORA_BUILD_DIR names a CMake build tree that is already built; without
it the build runs CMake itself, in build/wheel under the source folder. The
tree is installed to a temporary prefix and its command, libraries and
dictionary are copied into the package as velmora/_native, laid out as the
install lays them out, so the command finds its libraries and dictionary
by the same relative paths. _paths.py tells the package where they are.
"""

import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = os.path.dirname(os.path.abspath(__file__))
NATIVE = "_native"
WINDOWS = sys.platform == "win32"


def _cmake(*args):
    subprocess.run([os.environ.get("CMAKE", "cmake"), *args], check=True)


def _built_tree():
    given = os.environ.get("VELMORA_BUILD_DIR")
    if given:
        return os.path.abspath(given)
    tree = os.path.join(HERE, "build", "wheel")
    _cmake("-S", HERE, "-B", tree, "-DCMAKE_BUILD_TYPE=Release", "-DVELMORA_BUILD_TESTS=OFF",
           "-DVELMORA_BUILD_PYTHON=OFF")
    _cmake("--build", tree, "--parallel", os.environ.get("VELMORA_BUILD_JOBS", "4"))
    return tree


def _native_files(prefix):
    """(source, path in _native) of each installed file the package needs."""
    lib = "bin" if WINDOWS else "lib"
    wanted = []
    for name in sorted(os.listdir(os.path.join(prefix, "bin"))):
        if name in ("velmora", "velmora.exe") or (WINDOWS and name.lower().endswith(".dll")):
            wanted.append(("bin", name))
    if not WINDOWS:
        # The versioned files the command links to; links are not kept.
        for name in sorted(os.listdir(os.path.join(prefix, lib))):
            if name.startswith(("libVelmora.so.", "libNLPE.so.")) and name.count(".") == 2:
                wanted.append((lib, name))
    files = [(os.path.join(prefix, d, n), os.path.join(d, n)) for d, n in wanted]
    system = os.path.join("share", "velmora", "system")
    for name in sorted(os.listdir(os.path.join(prefix, system))):
        files.append((os.path.join(prefix, system, name), os.path.join(system, name)))
    return files


class BuildWithNative(build_py):
    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "velmora")
        with tempfile.TemporaryDirectory() as prefix:
            _cmake("--install", _built_tree(), "--prefix", prefix, "--strip")
            for source, target in _native_files(prefix):
                target = os.path.join(package, NATIVE, target)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy2(source, target)
        lib = "bin" if WINDOWS else "lib"
        with open(os.path.join(package, "_paths.py"), "w") as f:
            f.write(
                "# Written by the wheel build: folders relative to this package.\n"
                'LIBRARY_DIRS = ["%s/%s"]\n'
                'DICTIONARY_DIRS = ["%s/share/velmora/system"]\n'
                'COMMAND_DIRS = ["%s/bin"]\n' % (NATIVE, lib, NATIVE, NATIVE)
            )


class NativeDistribution(Distribution):
    """Holds native files, so the wheel is for one platform."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for this platform and any Python 3: the native parts are
    plain shared libraries and a program, not extension modules."""

    def get_tag(self):
        return "py3", "none", sysconfig.get_platform().replace("-", "_").replace(".", "_")


setup(distclass=NativeDistribution,
      cmdclass={"build_py": BuildWithNative, "bdist_wheel": PlatformWheel})
