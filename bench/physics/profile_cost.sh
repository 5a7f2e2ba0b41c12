#!/usr/bin/env bash
# The step profile's cost: the step as it was before the profile, the step
# with the profile off (as the program runs it) and on, in one run of the
# physics benchmark, the three interleaved at random and repeated ROUNDS
# times for at least SECONDS each. Prints the lowest CPU time of each (the
# least disturbed by other work on a shared machine) and the change from the
# step before the profile.
#
# usage: bench/physics/profile_cost.sh [PHYSICS_BENCH] [ROUNDS] [SECONDS]
set -euo pipefail
bench=${1:-build/bench/physics/physics_bench} rounds=${2:-20} seconds=${3:-0.1}
filter='BM_StepRooms<kGrid, k(Indexed|Measured|Before)>/(1|10000)$'
filter+='|BM_StepBalls<kOneBox, k(Indexed|Measured|Before)>/balls:(1|100|1000)/'
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_filter="$filter" --benchmark_repetitions="$rounds" \
  --benchmark_min_time="$seconds" \
  --benchmark_enable_random_interleaving=true --benchmark_format=json 2>/dev/null >"$out"
/usr/bin/python3 - "$out" <<'PY'
import json, re, sys
best = {}
for run in json.load(open(sys.argv[1]))["benchmarks"]:
    if run.get("run_type") != "iteration":
        continue
    name = run["run_name"]
    mode = re.search(r"k(Indexed|Measured|Before)", name).group(1)
    world = re.sub(r", k(Indexed|Measured|Before)>", ">", name)
    key = (world, mode)
    best[key] = min(best.get(key, float("inf")), float(run["cpu_time"]))  # ns
print("| World | before the profile (us, min) | profile off (us, min) | off vs before "
      "| profile on (us, min) | on vs before |")
print("|---|---|---|---|---|---|")
for world in sorted({k[0] for k in best}):
    b, off, on = best[(world, "Before")], best[(world, "Indexed")], best[(world, "Measured")]
    print(f"| `{world}` | {b / 1000:.3f} | {off / 1000:.3f} | {100 * (off - b) / b:+.1f} % "
          f"| {on / 1000:.3f} | {100 * (on - b) / b:+.1f} % |")
PY
