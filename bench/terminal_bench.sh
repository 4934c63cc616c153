#!/bin/sh
# First frame of tova against the minimal ncurses program painting a full 80 x 25 screen, in
# alternating pairs (A = mincurses, B = tova), in a fresh 80 x 25 pty each run.
#
#   bench/terminal_bench.sh path/to/tova [pairs]
#
# PTYBENCH names the harness (ptybench.py); mincurses.cpp and the reference scenario are taken
# from the harness' directory unless MINCURSES_SRC / REFERENCE_SCENARIO say otherwise. Everything
# it writes goes under /tmp/ptybench.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/tova [pairs]" >&2
  exit 2
fi
tova=$(readlink -f "$1")
pairs=${2:-7}
PTYBENCH=${PTYBENCH:-/work/shared/tools/ptybench.py}
tools=$(dirname "$PTYBENCH")
MINCURSES_SRC=${MINCURSES_SRC:-$tools/mincurses.cpp}
REFERENCE_SCENARIO=${REFERENCE_SCENARIO:-$tools/scenarios/mincurses.json}
work=/tmp/ptybench
mkdir -p "$work"

# shellcheck disable=SC2046
g++ -O2 -o "$work/mincurses" "$MINCURSES_SRC" $(pkg-config --cflags --libs ncursesw)

# The launcher runs only from its own directory and may rewrite its executable: use a copy.
run_dir=$(mktemp -d "$work/tova-bench.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT
cp "$tova" "$run_dir/tova"

if [ ! -f "$REFERENCE_SCENARIO" ]; then
  REFERENCE_SCENARIO=$work/mincurses-reference.json
  cat >"$REFERENCE_SCENARIO" <<JSON
{"name": "mincurses", "cmd": ["$work/mincurses"], "keys": ["down*5", "space", "tab", "tab"],
 "quit": "esc"}
JSON
fi

scenario=$work/tova-first-frame.json
cat >"$scenario" <<JSON
{"name": "tova", "cmd": ["$run_dir/tova"], "cwd": "$run_dir", "home": "tmp",
 "env": {"TOVA_DRIVES": "C=$run_dir"}, "keys": ["down*5"], "quit": "f10"}
JSON

python3 "$PTYBENCH" ab -n "$pairs" --jsonl "$work/tova-ab.jsonl" "$REFERENCE_SCENARIO" "$scenario"
