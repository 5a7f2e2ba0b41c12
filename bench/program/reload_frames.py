"""Frame times while the window reloads a large container file: the longest
time between two frames (buffer swaps) from the moment the file is replaced
until the new rooms are in use, against the frames just before.

usage: python3 bench/program/reload_frames.py [VERTICES] [ROUNDS] BUILD_DIR...
       (default: 160000 vertices, 2 rounds, build)

The file is one room whose one face has VERTICES corners on a circle (160,000
make 1.9 MB), renamed over "0.ctr" of the shipped chamber while the program
runs; then the shipped file comes back, which is reloaded too. With several
build directories the programs take turns, round by round, so that the load
of a shared machine falls on all of them alike. Frames are timed inside the
program by bench/program/frame_timer.c; "Reloaded" is seen on the console,
read every 5 ms."""

import math
import os
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
NUMBERS = [a for a in sys.argv[1:] if a.isdigit()]
BUILDS = [os.path.abspath(a) for a in sys.argv[1:] if not a.isdigit()] or [os.path.abspath("build")]
VERTICES = int(NUMBERS[0]) if NUMBERS else 160000
ROUNDS = int(NUMBERS[1]) if len(NUMBERS) > 1 else 2
# The shipped chamber comes from the first build that made it.
os.environ["CHAMBER_BUILD_DIR"] = next(
    (b for b in BUILDS if os.path.exists(os.path.join(b, "data", "0.ctr"))), BUILDS[0])

from harness import Session, chamber_files  # noqa: E402


def big_room(vertices):
    face = struct.pack("<4f2I", 0, 1, 0, 1, vertices, 0)
    face += b"".join(struct.pack("<3f", 10 * math.cos(2 * math.pi * k / vertices), 0,
                                 10 * math.sin(2 * math.pi * k / vertices))
                     for k in range(vertices))
    return struct.pack("<I3fI", 1, 0, -1, 0, 1) + face


def swaps(log):
    with open(log) as f:
        return [float(line.split()[1]) for line in f]


def wait_for(condition, timeout=600, interval=0.005):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return time.time()
        time.sleep(interval)
    raise RuntimeError("timed out")


def replace(directory, name, content):
    temporary = os.path.join(directory, "." + name + ".new")
    with open(temporary, "wb") as f:
        f.write(content)
    os.rename(temporary, os.path.join(directory, name))


def one_round(build, big):
    program = os.path.join(build, "core", "chamber")
    timer = os.path.join(build, "bench", "program", "libchamber_frame_timer.so")
    files = chamber_files()
    with Session(files=files, start=False) as s:
        log = os.path.join(s.dir, ".frames")
        s.env.update(LD_PRELOAD=timer, CHAMBER_FRAME_LOG=log)
        s.start([program])
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        time.sleep(2.0)
        reloads = lambda: sum(1 for l in s.lines() if l.startswith("Reloaded 0.ctr"))
        spans = []
        for content in (big, files["0.ctr"]):
            before = reloads()
            began = time.time()
            replace(s.dir, "0.ctr", content)
            ended = wait_for(lambda: reloads() > before)
            spans.append((began, ended))
            time.sleep(1.0)
        s.hold(["Escape"], lambda: not s.running(), what="the end")
        record = swaps(log)
    gaps = list(zip(record, record[1:]))
    began, ended = spans[0]
    calm = [t1 - t0 for t0, t1 in gaps if began - 1.5 < t1 <= began]
    # While it loads: up to the console's line, less the 5 ms it may lag.
    loading = [t1 - t0 for t0, t1 in gaps if began < t1 <= ended - 0.005]
    # The frame that puts the new rooms in, and those right after it.
    after = [t1 - t0 for t0, t1 in gaps if ended - 0.005 < t1 <= ended + 0.2]
    return calm, loading or [0.0], after, ended - began


def main():
    big = big_room(VERTICES)
    print("container file: one face of %d vertices, %.2f MB" % (VERTICES, len(big) / 1e6))
    results = {build: ([], [], [], []) for build in BUILDS}
    for _ in range(ROUNDS):
        for build in BUILDS:
            calm, loading, after, seconds = one_round(build, big)
            results[build][0].extend(calm)
            results[build][1].append(max(loading))
            results[build][2].append(max(after))
            results[build][3].append(seconds)
    ms = lambda values: ", ".join("%.1f" % (1000 * t) for t in values)
    for build in BUILDS:
        calm, loading, after, seconds = results[build]
        print("%s: frames before the reload median %.1f ms, max %.1f ms; longest frame while "
              "it loads %s ms; longest of the frame that puts it in and the next 0.2 s %s ms; "
              "replaced to reloaded %s s" % (
                  os.path.relpath(build), 1000 * statistics.median(calm), 1000 * max(calm),
                  ms(loading), ms(after), ", ".join("%.2f" % t for t in seconds)))


if __name__ == "__main__":
    main()
