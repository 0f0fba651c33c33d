"""The wheel's build backend, which pyproject.toml names: CMake builds the
native half and this file packs it with the package, needing neither
setuptools nor wheel, so any Python 3 with pip 19.1 or newer builds it.

VELMORA_BUILD_DIR names a CMake build tree that is already built; without
it the build runs CMake itself, in build/wheel under the source folder. The
tree is installed to a temporary prefix and its command, libraries (with the
module `velmora serve` loads) and dictionary are copied into the package as
velmora/_native, laid out as the install lays them out, so the command finds
its libraries, module and dictionary by the same relative paths. _paths.py
tells the package where they are.

The wheel is for this platform and any Python 3 (py3-none-PLATFORM): the
native parts are plain shared libraries and a program, not extension
modules. The sdist holds the whole source tree, so a wheel builds from it.
"""

import ast
import base64
import hashlib
import io
import os
import re
import stat
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "velmora"
PACKAGE_ROOT = "python"  # the package is python/velmora
LICENSE_FILES = ["LICENSE"]
NATIVE = "_native"
SERVE_MODULE = "libvelmora-serve.so"  # beside the libraries, as installed
WINDOWS = sys.platform == "win32"
# The [project] keys this backend writes into the metadata.
PROJECT_KEYS = {"name", "version", "dynamic", "description", "readme", "license",
                "requires-python", "keywords", "classifiers", "urls", "dependencies",
                "optional-dependencies", "scripts"}
README_TYPES = {".md": "text/markdown", ".rst": "text/x-rst", ".txt": "text/plain"}


class BuildError(SystemExit):
    """One line for pip to show, without a traceback."""

    def __init__(self, message):
        super().__init__("setup.py: " + message)


def _cmake(*args):
    cmake = os.environ.get("CMAKE", "cmake")
    try:
        subprocess.run([cmake, *args], check=True)
    except FileNotFoundError:
        raise BuildError("%s not found: install CMake 3.20 or newer, or set CMAKE to it" % cmake)
    except subprocess.CalledProcessError as e:
        raise BuildError("%s failed with status %d" % (" ".join(e.cmd), e.returncode))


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
        # The versioned files the command links to (links are not kept), and
        # the module its `serve` loads, where the build has one.
        for name in sorted(os.listdir(os.path.join(prefix, lib))):
            if ((name.startswith(("libVelmora.so.", "libNLPE.so.")) and name.count(".") == 2)
                    or name == SERVE_MODULE):
                wanted.append((lib, name))
    files = [(os.path.join(prefix, d, n), os.path.join(d, n)) for d, n in wanted]
    system = os.path.join("share", "velmora", "system")
    for name in sorted(os.listdir(os.path.join(prefix, system))):
        files.append((os.path.join(prefix, system, name), os.path.join(system, name)))
    return files


def _paths_py():
    lib = "bin" if WINDOWS else "lib"
    return ("# Written by the wheel build: folders relative to this package.\n"
            'LIBRARY_DIRS = ["%s/%s"]\n'
            'DICTIONARY_DIRS = ["%s/share/velmora/system"]\n'
            'COMMAND_DIRS = ["%s/bin"]\n' % (NATIVE, lib, NATIVE, NATIVE)).encode()


def _package_files():
    """(source, path in the wheel) of the package's modules and py.typed;
    not a _paths.py, which the wheel writes for itself."""
    files = []
    top = os.path.join(HERE, PACKAGE_ROOT)
    for folder, dirs, names in os.walk(os.path.join(top, PACKAGE)):
        dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for name in sorted(names):
            path = os.path.join(folder, name)
            target = os.path.relpath(path, top).replace(os.sep, "/")
            if (name.endswith(".py") or name == "py.typed") and target != PACKAGE + "/_paths.py":
                files.append((path, target))
    return files


# Metadata, from pyproject.toml.

def _toml(path):
    try:
        import tomllib  # Python 3.11
    except ImportError:
        try:
            import tomli as tomllib
        except ImportError:
            try:
                from pip._vendor import tomli as tomllib  # pip 21.2 and newer
            except ImportError:
                raise BuildError("reading pyproject.toml needs Python 3.11 or the tomli "
                                 "module: %s -m pip install tomli" % sys.executable)
    with open(path, "rb") as f:
        return tomllib.load(f)


def _version():
    """__version__ from the package's __init__.py, without importing it."""
    path = os.path.join(HERE, PACKAGE_ROOT, PACKAGE, "__init__.py")
    with open(path, "rb") as f:
        tree = ast.parse(f.read(), path)
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(
                isinstance(t, ast.Name) and t.id == "__version__" for t in node.targets):
            return ast.literal_eval(node.value)
    raise BuildError("no __version__ = \"...\" in " + path)


def _text(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        return f.read()


def _project():
    project = _toml(os.path.join(HERE, "pyproject.toml"))["project"]
    unknown = sorted(set(project) - PROJECT_KEYS)
    if unknown:
        raise BuildError("pyproject.toml: [project] keys it cannot write: " + ", ".join(unknown))
    if set(project.get("dynamic", ())) - {"version"}:
        raise BuildError("pyproject.toml: only the version can be dynamic")
    if "version" in project.get("dynamic", ()):
        project["version"] = _version()
    return project


def _requirement(req, extra):
    name, _, marker = req.partition(";")
    marker = "(%s) and " % marker.strip() if marker.strip() else ""
    return "%s ; %sextra == '%s'" % (name.strip(), marker, extra)


def _metadata(project):
    """METADATA (and the sdist's PKG-INFO), as core metadata 2.1."""
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"],
             "Version: " + project["version"]]
    if "description" in project:
        lines.append("Summary: " + project["description"])
    for label, url in project.get("urls", {}).items():
        lines.append("Project-URL: %s, %s" % (label, url))
    if project.get("keywords"):
        lines.append("Keywords: " + ",".join(project["keywords"]))
    license = project.get("license", {})
    if "text" in license or "file" in license:
        text = license["text"] if "text" in license else _text(license["file"])
        lines.append("License: " + text.strip().replace("\n", "\n        "))
    lines += ["Classifier: " + c for c in project.get("classifiers", ())]
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    readme = project.get("readme")
    body = ""
    if readme is not None:
        if isinstance(readme, str):
            readme = {"file": readme}
        body = readme["text"] if "text" in readme else _text(readme["file"])
        kind = readme.get("content-type") or README_TYPES.get(
            os.path.splitext(readme.get("file", ""))[1].lower())
        if not kind:
            raise BuildError("pyproject.toml: readme needs a content-type")
        lines.append("Description-Content-Type: " + kind)
    lines += ["License-File: " + name for name in LICENSE_FILES]
    lines += ["Requires-Dist: " + r for r in project.get("dependencies", ())]
    for extra, reqs in project.get("optional-dependencies", {}).items():
        lines.append("Provides-Extra: " + extra)
        lines += ["Requires-Dist: " + _requirement(r, extra) for r in reqs]
    return ("\n".join(lines) + "\n\n" + body).encode("utf-8")


def _name(project):
    """The distribution name as wheel and sdist file names spell it."""
    return re.sub(r"[-_.]+", "_", project["name"]).lower()


def _tag():
    return "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _dist_info(project):
    """(dist-info folder, {file name: bytes}) of the wheel's metadata."""
    files = {
        "METADATA": _metadata(project),
        "WHEEL": ("Wheel-Version: 1.0\nGenerator: velmora setup.py\n"
                  "Root-Is-Purelib: false\nTag: %s\n" % _tag()).encode(),
        "top_level.txt": (PACKAGE + "\n").encode(),
    }
    if project.get("scripts"):
        files["entry_points.txt"] = ("[console_scripts]\n" + "".join(
            "%s = %s\n" % item for item in project["scripts"].items())).encode()
    for name in LICENSE_FILES:
        with open(os.path.join(HERE, name), "rb") as f:
            files[os.path.basename(name)] = f.read()
    return "%s-%s.dist-info" % (_name(project), project["version"]), files


# Archives.

def _epoch():
    """The time stamped on archive members: SOURCE_DATE_EPOCH for a
    reproducible build, else now; never before 1980, which zip cannot hold."""
    return max(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())), 315532800)


def _read(path):
    with open(path, "rb") as f:
        data = f.read()
    return data, bool(os.stat(path).st_mode & 0o111)


def _write_wheel(path, dist_info, members):
    """members: (path in the wheel, bytes, executable). RECORD comes last."""
    when = time.gmtime(_epoch())[:6]
    record = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, executable in members:
            info = zipfile.ZipInfo(name, when)
            info.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
            record.append("%s,sha256=%s,%d\n" % (name, digest.decode(), len(data)))
        name = dist_info + "/RECORD"
        info = zipfile.ZipInfo(name, when)
        info.external_attr = (stat.S_IFREG | 0o644) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        wheel.writestr(info, "".join(record) + name + ",,\n")


def _finish(temporary, final):
    """Moves a finished archive into place, so a failed build leaves none."""
    os.replace(temporary, final)
    return os.path.basename(final)


# The PEP 517 hooks.

def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder, files = _dist_info(_project())
    os.makedirs(os.path.join(metadata_directory, folder), exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(metadata_directory, folder, name), "wb") as f:
            f.write(data)
    return folder


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    folder, info = _dist_info(project)
    members = [(name, *_read(path)) for path, name in _package_files()]
    members.append(("%s/_paths.py" % PACKAGE, _paths_py(), False))
    final = os.path.join(wheel_directory, "%s-%s-%s.whl" % (_name(project), project["version"],
                                                            _tag()))
    with tempfile.TemporaryDirectory() as prefix:
        _cmake("--install", _built_tree(), "--prefix", prefix, "--strip")
        for source, target in _native_files(prefix):
            target = "/".join((PACKAGE, NATIVE, target.replace(os.sep, "/")))
            members.append((target, *_read(source)))
        members += [(folder + "/" + name, data, False) for name, data in info.items()]
        os.makedirs(wheel_directory, exist_ok=True)
        _write_wheel(final + ".part", folder, members)
    return _finish(final + ".part", final)


def _sdist_files():
    """The source tree, without what .gitignore leaves out: build trees,
    dist, out, caches and editor files."""
    files = []
    for folder, dirs, names in os.walk(HERE):
        top = folder == HERE
        dirs[:] = sorted(d for d in dirs if not (
            d in (".git", "__pycache__") or d.endswith(".egg-info")
            or (top and (d.startswith("build") or d in ("dist", "out")))))
        for name in sorted(names):
            if not name.endswith((".pyc", ".swp")):
                path = os.path.join(folder, name)
                files.append((path, os.path.relpath(path, HERE).replace(os.sep, "/")))
    return files


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    base = "%s-%s" % (_name(project), project["version"])
    final = os.path.join(sdist_directory, base + ".tar.gz")
    when = _epoch()
    members = [(name, *_read(path)) for path, name in _sdist_files() if name != "PKG-INFO"]
    members.append(("PKG-INFO", _metadata(project), False))
    os.makedirs(sdist_directory, exist_ok=True)
    with tarfile.open(final + ".part", "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for name, data, executable in sorted(members):
            info = tarfile.TarInfo(base + "/" + name)
            info.size, info.mtime = len(data), when
            info.mode = 0o755 if executable else 0o644
            sdist.addfile(info, io.BytesIO(data))
    return _finish(final + ".part", final)


if __name__ == "__main__":
    sys.exit("setup.py is the build backend pyproject.toml names; build the wheel with\n"
             "    python3 -m pip wheel --no-deps --no-build-isolation --no-index -w dist .")
