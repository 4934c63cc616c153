#!/bin/sh
# The toolkit demo (tests/toolkit_demo.cpp) in fresh 80 x 25 ptys, through pty_driver.py:
#   100,000 names: Enter leaves the field and opens the pick list (display forms, menu), then
#   Down, PgDn, End and a letter search that wraps round ("y" from the last name goes on through
#   92 % of the list): the time from each key to its last byte, and the bytes;
#   40 names: Down moves the bar one row, against the least any terminal program could send for
#   the two rows' attributes; Down from the bottom row scrolls by one, against repainting the
#   visible items once;
#   the processor time of the demo while it waits in the field and in the list, 2 s each.
#
#   bench/toolkit_bench.sh path/to/toolkit_demo [runs]
#
# pty_driver.py, beside this script, starts and measures it. Everything it writes goes under
# /tmp/tova-toolkit-bench.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/toolkit_demo [runs]" >&2
  exit 2
fi
demo=$(readlink -f "$1")
runs=${2:-5}
driver=$(dirname "$(readlink -f "$0")")/pty_driver.py
work=/tmp/tova-toolkit-bench
mkdir -p "$work"

cat >"$work/many.json" <<JSON
{"name": "100k", "cmd": ["$demo", "--items", "100000"], "until": "Name:",
 "keys": [{"key": "enter", "until": "A0000001"}, "down", "pgdn", "end", "y",
          {"key": "esc", "until": "Picked"}],
 "quit": "enter"}
JSON
cat >"$work/forty.json" <<JSON
{"name": "40", "cmd": ["$demo"], "until": "Name:",
 "keys": [{"key": "enter", "until": "ABACUS"}, "down", "down*17", "down",
          {"key": "esc", "until": "Picked"}],
 "quit": "enter"}
JSON

results=$work/results.jsonl
rm -f "$results"
python3 "$driver" run -n "$runs" --jsonl "$results" "$work/many.json"
python3 "$driver" run -n "$runs" --jsonl "$results" "$work/forty.json"

python3 - "$results" "$driver" "$demo" <<'PY'
import importlib.util
import json
import os
import pty
import select
import sys
import time

results, driver_path, demo = sys.argv[1:4]
spec = importlib.util.spec_from_file_location("pty_driver", driver_path)
driver = importlib.util.module_from_spec(spec)
spec.loader.exec_module(driver)

summary = {}
for line in open(results):
    record = json.loads(line)
    if record["type"] == "summary":
        summary[record["name"]] = record["stats"]

def median(name, key):
    return summary[name][key]["median"]

# The demo's list: text from column 32 (15 characters and one blank), the bar from column 31 to
# 47, items bright white on magenta, the bar black on light grey; rows 5 to 23.
ITEM, BAR = "\x1b[97;45m", "\x1b[30;47m"
WORDS = ("ABACUS ACORN BANJO BEACON CACTUS CANYON DELTA DINGO EAGLE EMBER FALCON FJORD GALAXY "
         "GECKO HARBOR HAZEL IGLOO INDIGO JASPER JUNGLE").split()

def shown(word):
    return (word + ".BAS").ljust(13) + "\u2502 "

# Down from the first name: row 5 back to the item colours, row 6 into the bar's.
least_bar = driver.least_bytes([(5, 31, ITEM, " " + shown(WORDS[0]) + " "),
                                (6, 31, BAR, " " + shown(WORDS[1]) + " ")])[0]
# The visible items after scrolling by one (names 2 to 20, the bar on the last), painted once.
repaint = driver.least_bytes([(5 + i, 32, BAR if i == 18 else ITEM, shown(WORDS[1 + i]) + " ")
                              for i in range(19)])[0]

def idle_cpu_ms(seconds):
    """Processor time of the demo while it waits in the field, then in the list."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": "xterm-256color", "LANG": "C.UTF-8"})
        os.execv(demo, [demo])
    import fcntl, struct, termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def drain(s):
        end = time.monotonic() + s
        while time.monotonic() < end:
            if select.select([fd], [], [], 0.05)[0]:
                try:
                    os.read(fd, 65536)
                except OSError:
                    return

    def cpu():
        fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")

    drain(1.0)
    before = cpu()
    drain(seconds)
    in_field = cpu() - before
    os.write(fd, b"\r")
    drain(1.0)
    before = cpu()
    drain(seconds)
    in_list = cpu() - before
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return in_field, in_list

in_field, in_list = idle_cpu_ms(2.0)

print()
print("figure                                              value")
print("100,000 names: Enter opens the pick list, ms        %7.1f  (%d bytes)"
      % (median("100k", "key0_ms"), median("100k", "key0_bytes")))
for i, name in ((1, "Down"), (2, "PgDn"), (3, "End"), (4, "letter search y, wrapping")):
    print("100,000 names: %-33s ms  %7.1f  (%d bytes)"
          % (name, median("100k", "key%d_ms" % i), median("100k", "key%d_bytes" % i)))
print("peak resident with 100,000 names, MB                %7.2f"
      % (median("100k", "hwm_kb") / 1024))
bar = median("40", "key1_bytes")
print("bar down one row, bytes / least for two rows        %7.2f  (%d of %d; limit 1.20)"
      % (bar / least_bar, bar, least_bar))
scroll = median("40", "key19_bytes")
print("scroll by one row, bytes / visible items painted    %7.2f  (%d of %d; limit 1.00)"
      % (scroll / repaint, scroll, repaint))
print("processor time waiting 2 s in the field, ms          %7.1f" % in_field)
print("processor time waiting 2 s in the list, ms           %7.1f" % in_list)
PY
