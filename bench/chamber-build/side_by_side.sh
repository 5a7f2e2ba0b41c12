#!/usr/bin/env bash
# Times two chamber-build binaries on the same generated descriptions, one
# after the other, and checks that they write the same three files.
#
# usage: bench/chamber-build/side_by_side.sh BEFORE AFTER ROOMS...
#
# Prints, per description, each binary's CPU time (user + system, seconds,
# the cheapest of three builds, of one from 2,500 rooms), the time per room in milliseconds with the
# CPU time of starting a process (timed on /bin/true the same way) taken
# off, and whether the outputs are identical.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 3 ]; then
  echo "usage: $0 BEFORE AFTER ROOMS..." >&2
  exit 2
fi
before=$1 after=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpu() {  # cpu RUNS COMMAND...: the least CPU seconds of RUNS runs
  python3 -c '
import resource, subprocess, sys
best = None
for _ in range(int(sys.argv[1])):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    spent = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    best = spent if best is None else min(best, spent)
print("%.3f" % best)' "$@"
}

start=$(cpu 3 /bin/true)
echo "starting a process: $start s of CPU"

printf "%8s  %12s  %14s  %12s  %14s  %s\n" rooms "before (s)" "before/room" "after (s)" "after/room" outputs
for rooms in "$@"; do
  python3 "$here/make_description.py" "$rooms" "$work/d.txt"
  runs=3
  [ "$rooms" -ge 2500 ] && runs=1  # the quadratic builds take minutes there
  b=$(cpu $runs "$before" "$work/d.txt" "$work/before")
  a=$(cpu $runs "$after" "$work/d.txt" "$work/after")
  same=identical
  for f in 0.ctr chamber.obj chamber.mtl; do cmp -s "$work/before/$f" "$work/after/$f" || same=DIFFERENT; done
  printf "%8d  %12s  %11.3f ms  %12s  %11.3f ms  %s\n" "$rooms" "$b" "$(echo "($b - $start) * 1000 / $rooms" | bc -l)" \
    "$a" "$(echo "($a - $start) * 1000 / $rooms" | bc -l)" "$same"
done
