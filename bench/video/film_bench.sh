#!/usr/bin/env bash
# Films of a 600-step replay (the first 600 steps of the tour of the shipped
# chamber, 9.6 s of physics) drawn off-screen at 640x480 and 1024x768, on one
# core (taskset -c 0; Mesa's drawing threads share it): the whole run's wall
# and CPU time, and its drawing and encoding (the program's own "Video took"
# line: encoding is reading each frame back and encoding it), against the
# replay's real duration.
#
# Usage: bench/video/film_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: film_bench.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/{0.ctr,chamber.obj,chamber.mtl} "$work"/
cp /usr/share/fonts/truetype/ttf-bitstream-vera/Vera.ttf "$work"/vera.ttf
sed 's/^--steps 2600$/--steps 600/' "$root/docs/examples/tour-replay.txt" > "$work/replay-600.txt"
echo "size       run  wall(s)  cpu(s)  drawing(s)  encoding(s)  frames/s(wall)  x real time(wall)  x real time(cpu)"
for size in 640x480 1024x768; do
  for run in $(seq "$runs"); do
    out=$(cd "$work" && env -u DISPLAY /usr/bin/time -f 'cpu %U %S' taskset -c 0 \
            "$build/core/chamber" --replay replay-600.txt --video film.mp4 --video-size "$size" 2>&1)
    # "Video took W s: drawing D s, encoding E s"
    read -r whole drawing encoding < <(echo "$out" | grep '^Video took ' | sed 's/[^0-9. ]//g' |
                                       awk '{print $1, $2, $3}')
    cpu=$(echo "$out" | awk '/^cpu / {print $2 + $3}')
    awk -v s="$size" -v r="$run" -v w="$whole" -v c="$cpu" -v d="$drawing" -v e="$encoding" \
      'BEGIN { printf "%-10s %3d  %7.2f  %6.2f  %10.2f  %11.2f  %14.1f  %17.2f  %16.2f\n",
               s, r, w, c, d, e, 600 / w, 9.6 / w, 9.6 / c }'
  done
done
