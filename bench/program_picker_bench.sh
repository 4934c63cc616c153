#!/bin/sh
# The launcher's program picker over a directory of 100,000 matching files (N0000001.BAS ...
# N0100000.BAS, made once under /tmp/tova-picker-bench/d/FILES; FILES=1000 or any other count
# of at least 18 makes that many instead): a copy of tova whose settings
# name that directory and "*.BAS" as the QB program directory and mask starts in an 80 x 25
# pty; Down moves to "Programname" and Enter opens the picker. Timed from Enter to the last byte
# of the list, side by side with `ls -f DIR | sort` on the same directory, in alternating pairs.
# Prints each pair and the medians: the picker's time, ls | sort's time, their ratio, and the
# launcher's peak resident memory with the list open. Held to: ratio at most 1.5, memory under
# 30 MB.
#
#   bench/program_picker_bench.sh path/to/tova [path/to/program_settings_writer] [pairs]
#
# Without its path, program_settings_writer is taken from bench/ beside tova (the release
# build's). pty_driver.py, beside this script, starts and measures both.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/tova [path/to/program_settings_writer] [pairs]" >&2
  exit 2
fi
tova=$(readlink -f "$1")
shift
writer=$(dirname "$tova")/bench/program_settings_writer
if [ $# -ge 1 ]; then
  case $1 in
    *[!0-9]*)
      writer=$1
      shift
      ;;
  esac
fi
if [ ! -x "$writer" ]; then
  echo "$0: no program_settings_writer at $writer" >&2
  exit 2
fi
pairs=${1:-9}
driver=$(dirname "$(readlink -f "$0")")/pty_driver.py
work=/tmp/tova-picker-bench
drive=$work/d
files=$drive/FILES
count=${FILES:-100000}

if [ "$(find "$files" -maxdepth 1 -name 'N*.BAS' 2>/dev/null | wc -l)" -ne $count ]; then
  rm -rf "$files"
  mkdir -p "$files"
  python3 - "$files" $count <<'PY'
import os, random, sys
directory, count = sys.argv[1], int(sys.argv[2])
numbers = list(range(1, count + 1))
random.Random(42).shuffle(numbers)
for n in numbers:
    os.close(os.open(os.path.join(directory, "N%07d.BAS" % n), os.O_CREAT | os.O_WRONLY, 0o644))
PY
fi

# The launcher runs only from its own directory and keeps its settings in its own file: a copy
# at the root of drive C, the files one directory below.
cp "$tova" "$drive/tova"
"$writer" "$drive/tova" 'C:\FILES' '*.BAS'
results=$(mktemp "$work/results.XXXXXX")
trap 'rm -f "$results" "$drive/tova"' EXIT
cat >"$work/tova.json" <<JSON
{"name": "tova", "cmd": ["$drive/tova"], "cwd": "$drive", "home": "tmp",
 "env": {"TOVA_DRIVES": "C=$drive"}, "until": "F10-Exit",
 "keys": ["down", {"key": "enter", "until": "N0000018", "timeout": 30}, "esc"],
 "quit": "f10"}
JSON

i=0
while [ $i -lt "$pairs" ]; do
  python3 "$driver" wall -n 1 --warmup 0 --quiet-table --jsonl "$results" -- \
    sh -c "ls -f '$files' | sort >/dev/null"
  # The list is shown when its 18th name, the last row the menu has room for, is on the screen
  # and the output has gone quiet.
  python3 "$driver" run -n 1 --warmup 0 --quiet-table --jsonl "$results" "$work/tova.json"
  i=$((i + 1))
done

python3 - "$results" <<'PY'
import json, statistics, sys
runs = [r for r in map(json.loads, open(sys.argv[1])) if r["type"] == "run"]
ls = [r["wall_ms"] for r in runs if "wall_ms" in r]
launcher = [r for r in runs if "keys" in r]
if any(len(r["keys"]) < 2 or r["keys"][1]["timed_out"] for r in launcher):
    sys.exit("the picker's list was not seen")
shown = [r["keys"][1]["ms"] for r in launcher]
hwm = [r["hwm_kb"] for r in launcher]
ratios = [p / l for p, l in zip(shown, ls)]
for n, (p, l) in enumerate(zip(shown, ls), 1):
    print("pair %d: picker %.1f ms, ls | sort %.1f ms, ratio %.2f" % (n, p, l, p / l))
print("median: picker list shown %.1f ms after Enter; ls -f | sort %.1f ms; ratio %.2f "
      "(held to 1.5)" % (statistics.median(shown), statistics.median(ls),
                         statistics.median(ratios)))
print("launcher peak resident memory with the list open: %.1f MB (held to 30 MB)"
      % (max(hwm) / 1024))
PY
