#!/bin/sh
# The launcher's parameter screens in fresh 80 x 25 ptys, started by pty_driver.py beside
# ncurses_peer (a minimal program painting a full screen through ncursesw) in interleaved pairs
# (A = peer, B = tova): the first frame (the QB screen), Down, the About panel opened and closed
# (F1, Esc), then F9 to the QBX screen, and F10. Then the keys of the QB screen against
# ncurses_reference, the launcher itself painting through plain ncurses (it knows no F9), so that
# ncurses draws the very cells tova draws. Prints the driver's summaries and the figures the launcher is held to:
#   first frame: time against the peer (median of the per-pair ratios, at most 0.90) and bytes;
#   peak resident memory (VmHWM) on the QB and the QBX screen: at most 3,072 kB each;
#   Down: bytes against the same cells through ncurses, and against the least a terminal program
#   could send for the two labels it changes;
#   F1 / Esc: bytes against the cells the panel and its shadow cover;
#   F10: the bytes of the way out, against ncurses' endwin;
#   the shared objects tova needs: no libm.
# Ends with status 1 when a figure is over its limit.
#
#   bench/launcher_bench.sh path/to/tova [pairs]
#
# ncurses_peer and ncurses_reference are taken from bench/ beside tova (the release build's);
# NCURSES_PEER and NCURSES_REFERENCE name others. Everything it writes goes under
# /tmp/tova-launcher-bench.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/tova [pairs]" >&2
  exit 2
fi
tova=$(readlink -f "$1")
pairs=${2:-15}
driver=$(dirname "$(readlink -f "$0")")/pty_driver.py
peer=${NCURSES_PEER:-$(dirname "$tova")/bench/ncurses_peer}
reference=${NCURSES_REFERENCE:-$(dirname "$tova")/bench/ncurses_reference}
for program in "$peer" "$reference"; do
  if [ ! -x "$program" ]; then
    echo "$0: no $(basename "$program") at $program (build the release preset)" >&2
    exit 2
  fi
done
work=/tmp/tova-launcher-bench
mkdir -p "$work"

# The launcher runs only from its own directory and may rewrite its executable: use a copy.
# The reference is the launcher too, with the same rule and its settings in its own file.
run_dir=$(mktemp -d "$work/run.XXXXXX")
reference_dir=$(mktemp -d "$work/reference.XXXXXX")
trap 'rm -rf "$run_dir" "$reference_dir"' EXIT
cp "$tova" "$run_dir/tova"
cp "$reference" "$reference_dir/ncurses_reference"

# Down on the QB screen, the About panel, then the QBX screen. The peer has no panel (Esc ends
# it): it moves its highlight and paints its second screen on F9.
keys='"down", "f1", "esc", {"key": "f9", "until": "F8-Key Dir"}'
cat >"$work/peer.json" <<JSON
{"name": "ncurses_peer", "cmd": ["$peer"], "until": "F10-Exit",
 "keys": ["down", {"key": "f9", "until": "second environment"}], "quit": "f10"}
JSON
cat >"$work/tova.json" <<JSON
{"name": "tova", "cmd": ["$run_dir/tova"], "cwd": "$run_dir", "home": "tmp",
 "env": {"TOVA_DRIVES": "C=$run_dir"}, "until": "F10-Exit", "keys": [$keys], "quit": "f10"}
JSON
cat >"$work/ncurses_reference.json" <<JSON
{"name": "ncurses_reference", "cmd": ["$reference_dir/ncurses_reference"],
 "cwd": "$reference_dir", "home": "tmp", "env": {"TOVA_DRIVES": "C=$reference_dir"},
 "until": "F10-Exit", "keys": ["down", "f1", "esc"], "quit": "f10"}
JSON

results=$work/results.jsonl
same_cells=$work/same_cells.jsonl
rm -f "$results" "$same_cells"
python3 "$driver" pairs -n "$pairs" --jsonl "$results" "$work/peer.json" "$work/tova.json"
python3 "$driver" pairs -n "$pairs" --jsonl "$same_cells" "$work/ncurses_reference.json" \
  "$work/tova.json"

needed=$(readelf -d "$tova" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
python3 - "$results" "$same_cells" "$driver" "$needed" <<'PY'
import importlib.util
import json
import sys

results, same_cells, driver_path, needed = sys.argv[1:5]
spec = importlib.util.spec_from_file_location("pty_driver", driver_path)
driver = importlib.util.module_from_spec(spec)
spec.loader.exec_module(driver)


def read(path):
    summaries, ratios = {}, {}
    for line in open(path):
        record = json.loads(line)
        if record["type"] == "summary":
            summaries[record["name"]] = record
        elif record["type"] == "ratios":
            ratios = record["stats"]
    return summaries, ratios


summaries, ratios = read(results)
same_summaries, same_ratios = read(same_cells)
if any(s["timed_out"] for s in list(summaries.values()) + list(same_summaries.values())):
    sys.exit("a screen the bench waits for was not seen")
tova = summaries["tova"]["stats"]


def median(stats, name):
    return stats[name]["median"]


# Down on the QB screen: "/RUN" (row 4, column 12) back to light cyan on blue, "Programname"
# (row 5) to black on light grey, with the cheapest colour sequences there are.
least_down, _ = driver.least_bytes([(4, 12, "\x1b[96;44m", "/RUN"),
                                    (5, 12, "\x1b[30;47m", "Programname")])
# The About panel: 14 rows of 57 columns, its shadow two columns right and one row below.
panel_cells = 14 * 57 + 14 * 2 + 57
over = []


def held(label, value, limit, text):
    verdict = "ok" if value <= limit else "OVER"
    if value > limit:
        over.append(label)
    print("%-44s %s  %-8s %s" % (label, text, limit, verdict))


print()
print("%-44s %s  %s" % ("figure", "   value", "limit"))
held("first frame time, tova / ncurses_peer", ratios["frame_ms"]["median"], 0.90,
     "%8.3f" % ratios["frame_ms"]["median"])
print("%-44s %8d  (ncurses_peer %d)" % ("first frame bytes", median(tova, "frame_bytes"),
                                        median(summaries["ncurses_peer"]["stats"],
                                               "frame_bytes")))
print("%-44s %8.3f" % ("first frame time, tova / same-cells ncurses",
                       same_ratios["frame_ms"]["median"]))
print("%-44s %8.3f" % ("first frame bytes, tova / same-cells ncurses",
                       same_ratios["frame_bytes"]["median"]))
held("peak resident on the QB screen, kB", median(tova, "key2_hwm_kb"), 3072,
     "%8d" % median(tova, "key2_hwm_kb"))
held("peak resident on the QBX screen, kB", median(tova, "key3_hwm_kb"), 3072,
     "%8d" % median(tova, "key3_hwm_kb"))
print("%-44s %8d  (tova / peer %.3f)" % ("peer's peak resident, kB",
                                         median(summaries["ncurses_peer"]["stats"], "hwm_kb"),
                                         ratios["hwm_kb"]["median"]))
print("%-44s %8.3f" % ("Down bytes, tova / same-cells ncurses",
                       same_ratios["key0_bytes"]["median"]))
print("%-44s %8.3f  (%d of %d)" % ("Down bytes / least for two labels",
                                   median(tova, "key0_bytes") / least_down,
                                   median(tova, "key0_bytes"), least_down))
print("%-44s %8.3f  (%d bytes, %d cells)" % ("F1 panel open, bytes per cell",
                                             median(tova, "key1_bytes") / panel_cells,
                                             median(tova, "key1_bytes"), panel_cells))
print("%-44s %8.3f  (%d bytes)" % ("Esc panel close, bytes per cell",
                                   median(tova, "key2_bytes") / panel_cells,
                                   median(tova, "key2_bytes")))
print("%-44s %8d" % ("F9 to the QBX screen, bytes", median(tova, "key3_bytes")))
print("%-44s %4d / %d" % ("F10 quit bytes, tova / same-cells ncurses",
                          median(tova, "quit_bytes"),
                          median(same_summaries["ncurses_reference"]["stats"], "quit_bytes")))
libm = any(name.startswith("libm.") for name in needed.split())
print("%-44s %s  %s" % ("shared objects tova needs", needed, "OVER (libm)" if libm else "ok"))
if libm:
    over.append("libm")
sys.exit(1 if over else 0)
PY
