#!/bin/sh
# The program picker over a directory of 100,000 matching files (N0000001.BAS ... N0100000.BAS,
# made once under /tmp/tova-picker-bench): the time from start to its list on an 80 x 25 pty and
# its peak resident memory, side by side with `ls -f DIR | sort` on the same directory, in
# alternating pairs. Prints each pair and the medians: the picker's time, ls | sort's time, their
# ratio, and the picker's peak resident memory. Held to: ratio at most 1.5, memory under 30 MB.
#
#   bench/program_picker_bench.sh path/to/program_picker_probe [pairs]
#
# The probe is built by the release preset (build/release/bench/program_picker_probe). PTYBENCH
# names the harness (ptybench.py).
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/program_picker_probe [pairs]" >&2
  exit 2
fi
probe=$(readlink -f "$1")
pairs=${2:-9}
PTYBENCH=${PTYBENCH:-/work/shared/tools/ptybench.py}
work=/tmp/tova-picker-bench
files=$work/d/FILES
count=100000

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

results=$(mktemp "$work/results.XXXXXX")
trap 'rm -f "$results"' EXIT
i=0
while [ $i -lt "$pairs" ]; do
  python3 "$PTYBENCH" wall -n 1 --warmup 0 --jsonl - -- \
    sh -c "ls -f '$files' | sort >/dev/null" 2>/dev/null | grep '"type": "run"' >>"$results"
  # The list is shown when its 18th name, the last row the menu has room for, is on the screen.
  python3 "$PTYBENCH" run -n 1 --warmup 0 --jsonl - --quit esc --until 'N0000018' \
    --env "TOVA_DRIVES=C=$work/d" --cwd "$work/d" -- "$probe" 'C:\FILES' '*.BAS' 2>/dev/null |
    grep '"type": "run"' >>"$results"
  i=$((i + 1))
done

python3 - "$results" <<'PY'
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
ls = [r["wall_ms"] for r in runs if "wall_ms" in r]
picker = [r for r in runs if "frame_ms" in r]
if any(not r["frame_matched"] or r["frame_timed_out"] for r in picker):
    sys.exit("the picker's list was not seen")
shown = [r["frame_ms"] for r in picker]
hwm = [r["hwm_kb"] for r in picker]
ratios = [p / l for p, l in zip(shown, ls)]
for n, (p, l) in enumerate(zip(shown, ls), 1):
    print("pair %d: picker %.1f ms, ls | sort %.1f ms, ratio %.2f" % (n, p, l, p / l))
print("median: picker list shown %.1f ms; ls -f | sort %.1f ms; ratio %.2f (held to 1.5)"
      % (statistics.median(shown), statistics.median(ls), statistics.median(ratios)))
print("picker peak resident memory: %.1f MB (held to 30 MB)" % (max(hwm) / 1024))
PY
