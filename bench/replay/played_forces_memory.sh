#!/usr/bin/env bash
# A replay of COUNT forces on the ball, each in force at every one of STEPS
# steps (the file is COUNT lines of "--force 0:0,0.0000001,0"), played in
# the program as the window plays it (off-screen, into a 64x48 film, which
# records the session as F8 would save it) and run through chamber-sim.
# Prints the peak memory of each, for a candidate build and, when given, a
# baseline build. The window's record of a replay's forces should cost
# what the replay itself costs, as chamber-sim's reading of it does.
#
# Usage: [COUNT=N] [STEPS=N] bench/replay/played_forces_memory.sh BUILD_DIR [BASELINE_BUILD_DIR]
set -euo pipefail
build=$(cd "${1:?usage: played_forces_memory.sh BUILD_DIR [BASELINE_BUILD_DIR]}" && pwd)
baseline=${2:+$(cd "$2" && pwd)}
count=${COUNT:-100000}
steps=${STEPS:-5000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/{0.ctr,chamber.obj,chamber.mtl} "$work"/
cp /usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf "$work"/vera.ttf
python3 -c 'import sys; sys.stdout.write("--ctr 0.ctr\n--steps %s\n" % sys.argv[2] +
  "--force 0:0,0.0000001,0\n" * int(sys.argv[1]))' "$count" "$steps" > "$work/forces.txt"
measure() {  # LABEL COMMAND...
  local stats
  stats=($(cd "$work" && env -u DISPLAY /usr/bin/time -f '%e %M' "${@:2}" 2>&1 >/dev/null | tail -1))
  printf '%-28s wall %8.2f s  %6d MB\n' "$1" "${stats[0]}" $(( stats[1] / 1024 ))
}
echo "$count forces over $steps steps ($(du -h "$work/forces.txt" | cut -f1) replay)"
for which in candidate ${baseline:+baseline}; do
  dir=$build
  [ "$which" = baseline ] && dir=$baseline
  measure "$which chamber --video" "$dir/core/chamber" --replay forces.txt --video film.mp4 \
    --video-size 64x48
  measure "$which chamber-sim" "$dir/tools/chamber-sim/chamber-sim" --args forces.txt --every "$steps"
done
