#!/bin/sh
# The launcher's first frame, a Down key and an opened and closed window (the About panel, F1 and
# Esc), against the minimal ncurses program, in alternating pairs (A = mincurses, B = tova), each
# run in a fresh 80 x 25 pty; then the same keys against ncurses_reference, the launcher itself
# painting through plain ncurses (A = ncurses_reference, B = tova), so that ncurses draws the very
# cells tova draws. Prints the harness' summaries and the figures the launcher is held to:
#   first frame: time and bytes against mincurses and against the same cells through ncurses
#   (medians of the per-pair ratios);
#   Down: bytes against the same cells through ncurses, and against the least a terminal program
#   could send for the two labels it changes;
#   F1 / Esc: bytes against the cells the panel and its shadow cover;
#   F10: the bytes of the way out, against ncurses' endwin;
#   peak resident memory.
#
#   bench/launcher_bench.sh path/to/tova [path/to/ncurses_reference] [pairs]
#
# Without its path, ncurses_reference is taken from bench/ beside tova (the release build's).
# PTYBENCH names the harness (default: shared/tools/ptybench.py in the directory that holds this
# checkout); mincurses.cpp and minbytes.py are taken from its directory unless MINCURSES_SRC /
# MINBYTES say otherwise. Everything it writes goes under
# /tmp/tova-launcher-bench.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/tova [path/to/ncurses_reference] [pairs]" >&2
  exit 2
fi
tova=$(readlink -f "$1")
shift
# A second argument that is not a number names the reference.
reference=$(dirname "$tova")/bench/ncurses_reference
if [ $# -ge 1 ]; then
  case $1 in
    *[!0-9]*)
      reference=$1
      shift
      ;;
  esac
fi
reference=$(readlink -f "$reference" || echo "$reference")
if [ ! -x "$reference" ]; then
  echo "$0: no ncurses_reference at $reference (build with -DTOVA_BENCH=ON)" >&2
  exit 2
fi
pairs=${1:-7}
PTYBENCH=${PTYBENCH:-$(dirname "$0")/../../shared/tools/ptybench.py}
if [ ! -f "$PTYBENCH" ]; then
  echo "$0: no measuring harness at $PTYBENCH (set PTYBENCH to ptybench.py)" >&2
  exit 2
fi
tools=$(dirname "$PTYBENCH")
MINCURSES_SRC=${MINCURSES_SRC:-$tools/mincurses.cpp}
MINBYTES=${MINBYTES:-$tools/minbytes.py}
work=/tmp/tova-launcher-bench
mkdir -p "$work"

# shellcheck disable=SC2046
g++ -O2 -o "$work/mincurses" "$MINCURSES_SRC" $(pkg-config --cflags --libs ncursesw)

# The launcher runs only from its own directory and may rewrite its executable: use a copy.
# The reference is the launcher too, with the same rule and its settings in its own file.
run_dir=$(mktemp -d "$work/run.XXXXXX")
reference_dir=$(mktemp -d "$work/reference.XXXXXX")
trap 'rm -rf "$run_dir" "$reference_dir"' EXIT
cp "$tova" "$run_dir/tova"
cp "$reference" "$reference_dir/ncurses_reference"

cat >"$work/mincurses.json" <<JSON
{"name": "mincurses", "cmd": ["$work/mincurses"], "keys": ["down"], "quit": "esc"}
JSON
cat >"$work/tova.json" <<JSON
{"name": "tova", "cmd": ["$run_dir/tova"], "cwd": "$run_dir", "home": "tmp",
 "env": {"TOVA_DRIVES": "C=$run_dir"}, "until": "F10-Exit", "keys": ["down", "f1", "esc"],
 "quit": "f10"}
JSON
cat >"$work/ncurses_reference.json" <<JSON
{"name": "ncurses_reference", "cmd": ["$reference_dir/ncurses_reference"],
 "cwd": "$reference_dir", "home": "tmp", "env": {"TOVA_DRIVES": "C=$reference_dir"},
 "until": "F10-Exit", "keys": ["down", "f1", "esc"], "quit": "f10"}
JSON

results=$work/results.jsonl
same_cells=$work/same_cells.jsonl
rm -f "$results" "$same_cells"
python3 "$PTYBENCH" ab -n "$pairs" --jsonl "$results" "$work/mincurses.json" "$work/tova.json"
python3 "$PTYBENCH" ab -n "$pairs" --jsonl "$same_cells" "$work/ncurses_reference.json" \
  "$work/tova.json"

python3 - "$results" "$same_cells" "$MINBYTES" <<'PY'
import importlib.util
import json
import sys

results, same_cells, minbytes_path = sys.argv[1], sys.argv[2], sys.argv[3]
spec = importlib.util.spec_from_file_location("minbytes", minbytes_path)
minbytes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(minbytes)

def read_results(path):
    summary, ratios = {}, {}
    for line in open(path):
        record = json.loads(line)
        if record["type"] == "summary":
            summary[record["name"]] = record["stats"]
        elif record["type"] == "ratio_summary":
            ratios = record["ratio_b_over_a"]
    return summary, ratios

summary, ratios = read_results(results)
same_summary, same_ratios = read_results(same_cells)

tova = summary["tova"]
# Down on the QB screen: "/RUN" (row 4, column 12) back to light cyan on blue, "Programname"
# (row 5) to black on light grey, with the cheapest colour sequences there are.
least_down, _ = minbytes.min_bytes([(4, 12, "\x1b[96;44m", "/RUN"),
                                    (5, 12, "\x1b[30;47m", "Programname")])
# The About panel: 14 rows of 57 columns, its shadow two columns right and one row below.
panel_cells = 14 * 57 + 14 * 2 + 57

def median(stats, name):
    return stats[name]["median"]

print()
print("figure                                      value    limit")
print("first frame time, tova/mincurses            %5.2f    1.50" % ratios["frame_ms"]["median"])
print("first frame bytes, tova/mincurses           %5.2f    1.25"
      % ratios["frame_bytes"]["median"])
print("first frame time, tova/same-cells ncurses   %5.2f    1.50"
      % same_ratios["frame_ms"]["median"])
print("first frame bytes, tova/same-cells ncurses  %5.2f    1.25"
      % same_ratios["frame_bytes"]["median"])
print("Down bytes tova/ncurses                     %5.2f" % same_ratios["key0_bytes"]["median"])
print("Down bytes / least for two labels           %5.2f    1.30   (%d of %d)"
      % (median(tova, "key0_bytes") / least_down, median(tova, "key0_bytes"), least_down))
print("F1 panel open, bytes per cell               %5.2f           (%d bytes, %d cells)"
      % (median(tova, "key1_bytes") / panel_cells, median(tova, "key1_bytes"), panel_cells))
print("Esc panel close, bytes per cell             %5.2f           (%d bytes)"
      % (median(tova, "key2_bytes") / panel_cells, median(tova, "key2_bytes")))
print("F10 quit bytes, tova / same-cells ncurses     %d / %d"
      % (median(tova, "quit_bytes"), same_summary["ncurses_reference"]["quit_bytes"]["median"]))
print("peak resident, MB                           %5.2f    4.00" % (median(tova, "hwm_kb") / 1024))
PY
