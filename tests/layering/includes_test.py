"""The testbed sits above the chamber: the chamber's code and the folders
shared below the testbed include nothing under testbed/ but its entry,
testbed/testbed.h, and only the chamber's frame and scene (core/, sandbox/)
include that. Usage: includes_test.py SOURCE_DIR."""
import os
import re
import sys

ENTRY = "testbed/testbed.h"
# The chamber's frame and scene, which call the testbed at fixed points.
CALLERS = ("core", "sandbox")
# Everything else outside testbed/ (tests and benchmarks excepted: they may
# look into any module).
SKIPPED = ("testbed", "tests", "bench", "build", "build-asan", "build-fuzz", ".git")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def faults(root):
    found = []
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(folder, name)
                where = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for included in INCLUDE.findall(f.read()):
                        if not included.startswith("testbed/"):
                            continue
                        if included == ENTRY and top in CALLERS:
                            continue
                        found.append("%s includes %s" % (where, included))
    return found


def main():
    root = sys.argv[1]
    found = faults(root)
    for line in found:
        print(line)
    if found:
        sys.exit(1)
    print("passed")


if __name__ == "__main__":
    main()
