#!/usr/bin/env python3
"""Makes the Windows zip with cpack in a MinGW-w64 build folder and checks
that it holds what a Windows host needs: the DLLs, their import libraries and
.def files, both headers, the command, the dictionary folder, the licence
and the README. Prints the
listing.

  zip_test.py --cpack CPACK --build BUILD_DIR
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import zipfile

# Paths inside the zip's top folder.
REQUIRED = [
    "bin/Velmora.dll",
    "bin/NLPE.dll",
    "bin/velmora.exe",
    "lib/Velmora.lib",
    "lib/NLPE.lib",
    "lib/velmora.def",
    "lib/nlpe.def",
    "include/velmora.h",
    "include/nlpe.h",
    "share/velmora/system/nlpe.dict",
    "share/velmora/system/keywords.idf",
    "share/velmora/system/LICENSE.jieba.txt",
    "LICENSE",
    "README.txt",
]
# The test programs and the dictionary's build-tree copy stay out.
FORBIDDEN_PARTS = ("_tests.exe", "bin/system/")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--build", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="velmora_zip_") as out:
        run = subprocess.run(
            [a.cpack, "-G", "ZIP", "--config", os.path.join(a.build, "CPackConfig.cmake"),
             "-B", out],
            cwd=a.build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print("FAIL: cpack exited with %d" % run.returncode)
            return 1
        zips = glob.glob(os.path.join(out, "*.zip"))
        if len(zips) != 1:
            print(run.stdout)
            print("FAIL: want one zip, cpack made %s" % zips)
            return 1
        with zipfile.ZipFile(zips[0]) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
            bad = z.testzip()
    print("%s:" % os.path.basename(zips[0]))
    for n in sorted(names):
        print("  " + n)
    # Every entry sits under one top folder, Velmora-<version>-win64/.
    tops = {n.split("/", 1)[0] for n in names}
    inside = {n.split("/", 1)[1] for n in names if "/" in n}
    failures = []
    if len(tops) != 1:
        failures.append("want one top folder, found %s" % sorted(tops))
    if bad is not None:
        failures.append("damaged entry %s" % bad)
    failures += ["missing %s" % r for r in REQUIRED if r not in inside]
    failures += ["unexpected %s" % n for n in sorted(inside)
                 if any(part in n for part in FORBIDDEN_PARTS)]
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
