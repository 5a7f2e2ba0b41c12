#!/usr/bin/env bash
# 10^6 forces on the ball over 600 steps, through chamber-sim: the same
# ranges (each force from its start step to step 600) given sorted by start
# step, and interleaved (force i starts at step 1 + i % 600). Both feed the
# same 3 * 10^8 additions; only the order of the lines differs. Prints the
# wall time, the CPU time (user and system: on a shared machine the fairer
# figure) and the peak memory of each, for a candidate build and, when
# given, a baseline build, run one after the other in one session.
# COUNT=N changes the number of forces.
#
# Usage: [COUNT=N] bench/replay/forces_side_by_side.sh BUILD_DIR [BASELINE_BUILD_DIR]
set -euo pipefail
build=$(cd "${1:?usage: forces_side_by_side.sh BUILD_DIR [BASELINE_BUILD_DIR]}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/0.ctr "$work"/
python3 - "$work" "${COUNT:-1000000}" <<'PY'
import sys
count, steps = int(sys.argv[2]), 600
for name, start in (("sorted", lambda i: 1 + i * steps // count),
                    ("interleaved", lambda i: 1 + i % steps)):
    with open("%s/%s.txt" % (sys.argv[1], name), "w") as f:
        f.write("--steps %d\n--every %d\n" % (steps, steps))
        f.writelines("--force 0:1e-06,0,0@%d:%d\n" % (start(i), steps) for i in range(count))
PY
run() {  # LABEL BUILD ORDER
  local stats
  stats=($(cd "$work" && /usr/bin/time -f '%e %U %S %M' "$2/tools/chamber-sim/chamber-sim" \
              --args "$3.txt" 2>&1 >/dev/null | tail -1))
  printf '%-10s %-12s wall %8.2f s  CPU %8.2f s  %6d MB\n' "$1" "$3" "${stats[0]}" \
    "$(echo "${stats[1]} + ${stats[2]}" | bc)" $(( stats[3] / 1024 ))
}
for order in sorted interleaved; do
  run candidate "$build" "$order"
  if [ -n "$baseline" ]; then run baseline "$baseline" "$order"; fi
done
