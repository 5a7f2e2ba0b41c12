#!/usr/bin/env bash
# The memory and time of balls started at one point: for each COUNT, an
# options file of COUNT `--body 0,0.5,0` lines run for 2 steps in the
# shipped chamber by each chamber-sim given, one after the other, with the
# largest resident set (/usr/bin/time) and the wall time of each run.
# LIMIT_MB, when set, caps each run's address space (ulimit -v); a run it
# stops is shown as above the limit.
#
# usage: bench/physics/crowd_memory.sh CHAMBER_0_CTR "COUNT..." SIM...
set -euo pipefail
ctr=$1
counts=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '| balls | chamber-sim | largest resident set | wall time |\n|---:|---|---:|---:|\n'
for count in $counts; do
  args=$work/crowd-$count.txt
  { echo "--ctr $ctr"; echo "--steps 2"; echo "--every 2"
    for ((i = 0; i < count; i++)); do echo "--body 0,0.5,0"; done; } >"$args"
  for sim in "$@"; do
    status=0
    (
      [ -n "${LIMIT_MB:-}" ] && ulimit -v $((LIMIT_MB * 1024))
      /usr/bin/time -f '%M %e' -o "$work/time" "$sim" --args "$args" >/dev/null 2>"$work/err"
    ) || status=$?
    read -r kb seconds < <(tail -1 "$work/time") || true
    if [ "$status" -ne 0 ]; then
      printf '| %d | %s | above %d MB (stopped, exit %d) | %s s |\n' "$count" "$sim" \
        "${LIMIT_MB:-0}" "$status" "${seconds:-?}"
    else
      printf '| %d | %s | %d MB | %s s |\n' "$count" "$sim" $((kb / 1024)) "$seconds"
    fi
  done
done
