#!/usr/bin/env bash
# Films of a 600-step replay (the first 600 steps of the tour of the shipped
# chamber, 9.6 s of physics) drawn off-screen at 640x480 and 1024x768, on one
# core (taskset -c 0: Mesa's drawing threads share it), against the replay's
# real duration. Per run: the whole program's wall and CPU time (user +
# system of every thread, start-up included: the honest measure of "on one
# core"), and the program's own split of the film's CPU time into drawing
# (everything but the film's frames read back and encoded) and encoding
# (its "Video took" line).
#
# With a baseline build, its runs alternate with the candidate's, in one
# session under the same load (a baseline from before the line gave CPU
# times shows "-" for the split).
#
# Usage: bench/video/film_bench.sh BUILD_DIR [RUNS] [BASELINE_BUILD_DIR]
set -euo pipefail
build=$(cd "${1:?usage: film_bench.sh BUILD_DIR [RUNS] [BASELINE_BUILD_DIR]}" && pwd)
runs=${2:-3}
baseline=${3:+$(cd "$3" && pwd)}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/{0.ctr,chamber.obj,chamber.mtl} "$work"/
cp /usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf "$work"/vera.ttf
sed 's/^--steps 2600$/--steps 600/' "$root/docs/examples/tour-replay.txt" > "$work/replay-600.txt"

film() {  # NAME BUILD SIZE RUN
  local out whole cpu drawing encoding
  out=$(cd "$work" && env -u DISPLAY /usr/bin/time -f 'cpu %U %S' taskset -c 0 \
          "$2/core/chamber" --replay replay-600.txt --video film.mp4 --video-size "$3" 2>&1)
  # "Video took W s: drawing D s, encoding E s[; CPU C s: drawing D s, encoding E s]"
  whole=$(echo "$out" | sed -n 's/^Video took \([0-9.]*\) s.*/\1/p')
  drawing=$(echo "$out" | sed -n 's/^Video took .*; CPU [0-9.]* s: drawing \([0-9.]*\) s.*/\1/p')
  encoding=$(echo "$out" | sed -n 's/^Video took .*; CPU .*encoding \([0-9.]*\) s$/\1/p')
  cpu=$(echo "$out" | awk '/^cpu / {print $2 + $3}')
  awk -v n="$1" -v s="$3" -v r="$4" -v w="$whole" -v c="$cpu" -v d="${drawing:--}" \
      -v e="${encoding:--}" -v b="$(stat -c %s "$work/film.mp4")" \
    'BEGIN { printf "%-9s %-9s %3d  %7.2f  %6.2f  %8s  %9s  %17.2f  %8.0f\n",
             n, s, r, w, c, d, e, 9.6 / c, b / 1024 }'
}

echo "load before: $(uptime)"
echo "build     size      run  wall(s)  cpu(s)  draw-cpu  encode-cpu  x real time(cpu)  film(KiB)"
for size in 640x480 1024x768; do
  for run in $(seq "$runs"); do
    [ -n "$baseline" ] && film baseline "$baseline" "$size" "$run"
    film candidate "$build" "$size" "$run"
  done
done
echo "load after: $(uptime)"
