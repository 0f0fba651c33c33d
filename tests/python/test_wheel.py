"""The wheel, built as pip builds it from the repository's pyproject.toml on
this build tree by a Python with pip alone (no setuptools, no wheel),
installs offline into a fresh venv and works there, away from the source and
build trees."""

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import support

ROOT = os.path.dirname(os.path.abspath(support.SOURCE))
# What the wheel build reads from the repository.
SOURCES = ["pyproject.toml", "setup.py", "README.md", "LICENSE", "python"]


def run(args, **kwargs):
    r = subprocess.run(args, capture_output=True, timeout=600, **kwargs)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (args, r.returncode, r.stderr.decode()))
    return r


def check_record(wheel):
    """RECORD names every other file of the wheel once, with its sha256 and
    size, and itself last without them."""
    with zipfile.ZipFile(wheel) as z:
        names = z.namelist()
        record = [n for n in names if n.endswith(".dist-info/RECORD")]
        assert len(record) == 1, names
        rows = z.read(record[0]).decode().splitlines()
        assert rows[-1] == record[0] + ",,"
        listed = {}
        for row in rows[:-1]:
            name, digest, size = row.rsplit(",", 2)
            assert name not in listed, name
            listed[name] = (digest, int(size))
        assert sorted(listed) == sorted(n for n in names if n != record[0])
        for name, (digest, size) in listed.items():
            data = z.read(name)
            sha = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
            assert (digest, size) == ("sha256=" + sha.decode(), len(data)), name


class WheelTest(unittest.TestCase):
    def test_wheel_installs_offline_and_works(self):
        with tempfile.TemporaryDirectory() as tmp:
            # A copy of only the sources the build reads.
            source = os.path.join(tmp, "source")
            os.mkdir(source)
            for name in SOURCES:
                path = os.path.join(ROOT, name)
                copy = shutil.copytree if os.path.isdir(path) else shutil.copy2
                copy(path, os.path.join(source, name))
            env = {k: v for k, v in os.environ.items() if not k.startswith(("VELMORA_", "PIP_"))}
            env.pop("PYTHONPATH", None)
            build_env = dict(env, VELMORA_BUILD_DIR=os.environ["VELMORA_TEST_BUILD"],
                             CMAKE=os.environ["VELMORA_TEST_CMAKE"])
            # The venv builds the wheel too: it has pip, and once the
            # setuptools some venvs start with is gone, nothing else.
            venv = os.path.join(tmp, "venv")
            run([sys.executable, "-m", "venv", venv])
            python = os.path.join(venv, "bin", "python")
            run([python, "-m", "pip", "uninstall", "-y", "setuptools"], env=env)
            missing = ("import importlib.util as u; "
                       "print([m for m in ('setuptools', 'wheel') if u.find_spec(m)])")
            assert run([python, "-c", missing], env=env).stdout == b"[]\n"

            dist = os.path.join(tmp, "dist")
            run([python, "-m", "pip", "wheel", "--no-deps", "--no-build-isolation",
                 "--no-index", "-w", dist, "."], cwd=source, env=build_env)
            wheels = os.listdir(dist)
            self.assertEqual(len(wheels), 1, wheels)
            self.assertRegex(wheels[0], r"^velmora-.*-py3-none-linux_")
            check_record(os.path.join(dist, wheels[0]))

            run([python, "-m", "pip", "install", "--no-index", "--no-deps",
                 os.path.join(dist, wheels[0])], env=env)
            shutil.rmtree(source)

            news = support.sample_path("news")
            expected, _, _ = support.cli("summarize", news)
            code = ("import sys, velmora; print(velmora.__file__); "
                    "print(velmora.summarize(open(sys.argv[1], encoding='utf-8').read()))")
            r = run([python, "-c", code, news], env=env, cwd=tmp)
            where, summary = r.stdout.decode("utf-8").split("\n", 1)
            self.assertTrue(where.startswith(venv), where)
            self.assertEqual(summary, expected.decode("utf-8"))
            r = run([python, "-m", "velmora", "summarize", "--json", news], env=env, cwd=tmp)
            self.assertEqual(r.stdout, support.cli("summarize", "--json", news)[0])
            # The venv's own `velmora` is the command shipped in the wheel.
            r = run([os.path.join(venv, "bin", "velmora"), "summarize", news], env=env, cwd=tmp)
            assert r.stdout == expected


if __name__ == "__main__":
    unittest.main()
