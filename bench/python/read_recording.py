"""Measures chamber-fit's reading of a recording: wall time and peak memory
(the whole process's, interpreter and numpy included) of reading a
chamber-sim CSV of 10^6 rows and of 10^7 rows, each in a fresh process, with
the module's reader and, side by side in the same run, with a baseline
reader (a recording.py of an earlier build, given as its path).

    git show c860f27:python/chamber/recording.py > /tmp/old_recording.py
    PYTHONPATH=build/python /usr/bin/python3 bench/python/read_recording.py build \\
        /tmp/old_recording.py
"""
import os
import subprocess
import sys
import tempfile

# Rows of each recording measured; the baseline reads only those of at most
# BASELINE_ROWS (its 10^7-row read takes minutes and gigabytes).
ROWS = (10 ** 6, 10 ** 7)
BASELINE_ROWS = 10 ** 6
ROUNDS = 3

# One fresh process per read: prints seconds and peak kilobytes.
READ = r"""
import importlib.util, resource, sys, time
path, reader = sys.argv[1], sys.argv[2]
if reader == "module":
    from chamber.recording import read_recording
else:
    found = importlib.util.spec_from_file_location("old_recording", reader)
    old = importlib.util.module_from_spec(found)
    found.loader.exec_module(old)
    read_recording = old.read_recording
start = time.perf_counter()
rec = read_recording(path, 0)
seconds = time.perf_counter() - start
assert len(rec) > 0
print(seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def write_recording(path, rows):
    """chamber-sim's CSV of one ball, rows steps, its twelve columns."""
    with open(path, "w") as file:
        file.write("step,body,x,y,z,vx,vy,vz,gx,gy,gz,containers\n")
        chunk = []
        for step in range(1, rows + 1):
            chunk.append("%d,0,%.9g,%.9g,%.9g,0.00999999978,-0.0160000008,0,0,-1,0,0\n"
                         % (step, 1e-3 * (step % 1000), 0.5 - 1e-4 * (step % 997),
                            -1e-3 * (step % 991)))
            if len(chunk) == 100000:
                file.write("".join(chunk))
                chunk = []
        file.write("".join(chunk))


def measure(path, reader):
    best = None
    for _ in range(ROUNDS):
        done = subprocess.run([sys.executable, "-c", READ, path, reader], capture_output=True,
                              text=True, check=True)
        seconds, kilobytes = done.stdout.split()
        figure = (float(seconds), int(kilobytes) / 1024)
        best = figure if best is None or figure[0] < best[0] else best
    return best


def main():
    baseline = sys.argv[2] if len(sys.argv) > 2 else None
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    with tempfile.TemporaryDirectory() as folder:
        for rows in ROWS:
            path = os.path.join(folder, "r%d.csv" % rows)
            write_recording(path, rows)
            size = os.path.getsize(path) / 2 ** 20
            readers = [("module", "module")]
            if baseline and rows <= BASELINE_ROWS:
                readers.insert(0, ("baseline", baseline))
            for name, reader in readers:
                seconds, megabytes = measure(path, reader)
                print("%9d rows (%4.0f MB)  %-8s  %6.2f s  %6.0f MB peak"
                      % (rows, size, name, seconds, megabytes))
            os.unlink(path)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
