#!/usr/bin/env python3
"""Starts full-screen programs in a fresh 80 x 25 pseudo-terminal and measures them.

Python 3 standard library only. Every program is started the same way: posix_spawn in a new
session whose controlling terminal is the pty's slave, TERM=xterm-256color, a UTF-8 locale, and
nothing of the driver's own memory (no fork of the interpreter), so peak resident memory is the
program's alone.

One run measures, in milliseconds from the spawn:
  frame_ms      the last byte of the first frame: the output has shown `until` (if given) and
                then stayed silent for the quiet time (150 ms unless --quiet says otherwise)
  frame_bytes   the bytes of that frame
  frame_hwm_kb  peak resident memory (VmHWM) once the frame is out
  keyN_*        for each scripted key: the bytes it brought, the time from the send to the last
                byte, and VmHWM after it
  hwm_kb        VmHWM just before the quit key
  quit_bytes, exit_ms   what the quit key brought and how long the program took to end
  cpu_ms        user + system time of the program

  pty_driver.py run   [-n N] SCENARIO         N runs of one scenario
  pty_driver.py pairs [-n N] A B              A B A B ... interleaved; the ratio B/A per pair
  pty_driver.py wall  [-n N] -- CMD ARGS...   no pty: wall and processor time

A scenario is JSON (a file, or the text itself): {"name", "cmd": [argv], "cwd", "env": {...},
"home": "tmp" (a throwaway HOME), "until": regex, "keys": [key, ...], "quit": key}. A key is a
name ("down", "f9", "down*5", "text:abc", "raw:\\x1b[B") or {"key": name, "until": regex,
"timeout": seconds}. Cursor keys follow the program's cursor-key mode (DECCKM), as xterm's do.
Results go to stdout as a table and, with --jsonl FILE, as JSON lines: one "run" per run, one
"summary" per scenario and, for pairs, one "ratios".
"""

import argparse
import codecs
import contextlib
import errno
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import sys
import tempfile
import termios
import time

ROWS, COLUMNS = 25, 80
QUIET_MS = 150.0

_CURSOR_KEYS = {"up": "A", "down": "B", "right": "C", "left": "D", "home": "H", "end": "F"}
_KEYS = {
    "esc": "\x1b", "enter": "\r", "tab": "\t", "btab": "\x1b[Z", "space": " ",
    "backspace": "\x7f", "insert": "\x1b[2~", "delete": "\x1b[3~", "pgup": "\x1b[5~",
    "pgdn": "\x1b[6~", "f1": "\x1bOP", "f2": "\x1bOQ", "f3": "\x1bOR", "f4": "\x1bOS",
    "f5": "\x1b[15~", "f6": "\x1b[17~", "f7": "\x1b[18~", "f8": "\x1b[19~", "f9": "\x1b[20~",
    "f10": "\x1b[21~", "f11": "\x1b[23~", "f12": "\x1b[24~",
}


def key_bytes(name, application_cursor):
    """The bytes xterm sends for a key name, in the cursor-key mode the program chose."""
    if name.startswith("raw:"):
        return codecs.escape_decode(name[4:].encode())[0]
    if name.startswith("text:"):
        return name[5:].encode()
    lower = name.lower()
    if lower in _CURSOR_KEYS:
        return (("\x1bO" if application_cursor else "\x1b[") + _CURSOR_KEYS[lower]).encode()
    if lower in _KEYS:
        return _KEYS[lower].encode()
    if lower.startswith("ctrl-") and len(lower) == 6 and lower[5].isalpha():
        return bytes([ord(lower[5]) - ord("a") + 1])
    if len(name) == 1:
        return name.encode()
    raise ValueError("unknown key %r" % name)


def key_steps(keys):
    """Scenario keys as a list of {"key", "until", "timeout"}, with "name*N" spelled out."""
    steps = []
    for key in keys or []:
        step = {"key": key} if isinstance(key, str) else dict(key)
        name, count = step["key"], 1
        repeat = re.fullmatch(r"(.+)\*(\d+)", name)
        if repeat and not name.startswith(("raw:", "text:")):
            name, count = repeat.group(1), int(repeat.group(2))
        key_bytes(name, False)
        steps.extend(dict(step, key=name) for _ in range(count))
    return steps


# Control sequences and string commands, to find text in the output; REP (CSI n b) repeats the
# character before it and is spelled out first.
_REPEAT = re.compile(rb"([\x20-\x7e]|[\xc0-\xf7][\x80-\xbf]+)\x1b\[(\d*)b")
_CONTROL = re.compile(rb"\x1b(?:\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(?:\x07|\x1b\\)|[()*+].|[ -/]*[0-~])")
_MODES = re.compile(rb"\x1b\[\?([\d;]+)([hl])")
_QUERIES = re.compile(rb"\x1b\[\??6n|\x1b\[[>=]?0?c")


def plain_text(data):
    data = _REPEAT.sub(lambda m: m.group(1) * (1 + int(m.group(2) or b"1")), data)
    return _CONTROL.sub(b"", data).decode("utf-8", "replace")


def status_kb(pid, field):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


def child_environment(scenario, home):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE", "COLUMNS", "LINES")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    if home:
        env["HOME"] = home
    env.update({k: str(v) for k, v in (scenario.get("env") or {}).items()})
    return env


@contextlib.contextmanager
def working_directory(path):
    # posix_spawn has no chdir action here: the driver is single-threaded, so it moves itself.
    before = os.getcwd()
    if path:
        os.chdir(path)
    try:
        yield
    finally:
        os.chdir(before)


def spawn(argv, env, cwd, stdio_path):
    """Starts argv in a new session with stdio_path as its terminal and returns (pid, t0)."""
    program = shutil.which(argv[0], path=env.get("PATH")) if "/" not in argv[0] else argv[0]
    if program is None:
        raise SystemExit("pty_driver: no program %s" % argv[0])
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdio_path, os.O_RDWR, 0),
               (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
    with working_directory(cwd):
        started = time.monotonic()
        pid = os.posix_spawn(program, argv, env, file_actions=actions, setsid=True,
                             setsigdef=(signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT))
    return pid, started


class Terminal:
    """The master side of one program's pty: reads its output, answers its queries."""

    def __init__(self, scenario):
        self.home = tempfile.mkdtemp(prefix="pty-driver-home.") if scenario.get("home") else None
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        env = child_environment(scenario, self.home)
        try:
            self.pid, self.started = spawn(list(scenario["cmd"]), env, scenario.get("cwd"),
                                           os.ttyname(slave))
        finally:
            # The program holds the slave now; once it ends, reading the master says so.
            os.close(slave)
        os.set_blocking(self.master, False)
        self.application_cursor = False
        self.tail = b""
        self.ended = False
        self.status = None
        self.usage = None

    def _answer(self, data):
        seen = self.tail + data
        for mode in _MODES.finditer(seen):
            if b"1" in mode.group(1).split(b";"):
                self.application_cursor = mode.group(2) == b"h"
        for query in _QUERIES.finditer(seen):
            if query.end() > len(self.tail):
                self.send(b"\x1b[1;1R" if query.group().endswith(b"n") else b"\x1b[?1;2c")
        self.tail = seen[-16:]

    def read(self, timeout_s):
        """Output that arrives within timeout_s: (bytes, arrival time), or (b"", None)."""
        if self.ended:
            time.sleep(max(0.0, min(timeout_s, 0.01)))
            return b"", None
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout_s))
        if not ready:
            return b"", None
        arrived = time.monotonic()
        try:
            data = os.read(self.master, 65536)
        except BlockingIOError:
            return b"", None
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            data = b""
        if not data:
            self.ended = True
            return b"", None
        self._answer(data)
        return data, arrived

    def send(self, data):
        with contextlib.suppress(OSError):
            os.write(self.master, data)

    def until_quiet(self, since, quiet_s, timeout_s, until=None):
        """Reads until the output has shown `until` and then been silent for quiet_s."""
        pattern = re.compile(until) if until else None
        shown = ""
        count, last = 0, None
        deadline = since + timeout_s
        while True:
            now = time.monotonic()
            matched = pattern is None or pattern.search(shown) is not None
            wait = quiet_s - (now - (last or since))
            if (matched and wait <= 0) or self.ended or now >= deadline:
                return {"bytes": count, "last": last, "timed_out": not matched}
            data, arrived = self.read(min(max(wait, 0.002), deadline - now))
            if data:
                count += len(data)
                last = arrived
                if pattern is not None and not matched:
                    shown = (shown + plain_text(data))[-65536:]

    def reap(self, timeout_s):
        deadline = time.monotonic() + timeout_s
        while self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status, self.usage = status, usage
                return True
            if time.monotonic() >= deadline:
                return False
            self.read(0.002)
        return True

    def close(self):
        # The program and anything it started lead or share its own process group.
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGKILL):
            if self.reap(0.5 if sig != signal.SIGHUP else 0.0):
                break
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self.pid, sig)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.pid, signal.SIGKILL)
        self.reap(1.0)
        os.close(self.master)
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)


def elapsed_ms(later, earlier):
    return None if later is None else round((later - earlier) * 1000.0, 2)


def run_once(scenario, options):
    quiet_s = scenario.get("quiet_ms", options.quiet) / 1000.0
    terminal = Terminal(scenario)
    result = {"type": "run", "name": scenario["name"]}
    try:
        frame = terminal.until_quiet(terminal.started, quiet_s, scenario.get("timeout", 20.0),
                                     scenario.get("until"))
        result.update(frame_ms=elapsed_ms(frame["last"], terminal.started),
                      frame_bytes=frame["bytes"], frame_timed_out=frame["timed_out"],
                      frame_hwm_kb=status_kb(terminal.pid, "VmHWM"), keys=[])
        for step in key_steps(scenario.get("keys")):
            if terminal.ended:
                break
            sent = time.monotonic()
            terminal.send(key_bytes(step["key"], terminal.application_cursor))
            answer = terminal.until_quiet(sent, quiet_s, step.get("timeout", 5.0),
                                          step.get("until"))
            result["keys"].append({"key": step["key"], "bytes": answer["bytes"],
                                   "ms": elapsed_ms(answer["last"], sent),
                                   "hwm_kb": status_kb(terminal.pid, "VmHWM"),
                                   "timed_out": answer["timed_out"]})
        result["hwm_kb"] = status_kb(terminal.pid, "VmHWM")
        if scenario.get("quit") and not terminal.ended:
            sent = time.monotonic()
            terminal.send(key_bytes(scenario["quit"], terminal.application_cursor))
            count = 0
            deadline = sent + scenario.get("exit_timeout", 3.0)
            while not terminal.reap(0.0) and time.monotonic() < deadline:
                data, _ = terminal.read(0.002)
                count += len(data)
            result.update(quit_bytes=count, exited=terminal.status is not None)
            if terminal.status is not None:
                result["exit_ms"] = elapsed_ms(time.monotonic(), sent)
    finally:
        terminal.close()
    if terminal.usage is not None:
        result["cpu_ms"] = round((terminal.usage.ru_utime + terminal.usage.ru_stime) * 1000, 2)
    return result


def run_wall(scenario, _options):
    """The command without a terminal: stdin and stdout on /dev/null."""
    env = child_environment(scenario, None)
    argv = ["/bin/sh", "-c", scenario["cmd"]] if isinstance(scenario["cmd"], str) else \
        list(scenario["cmd"])
    program = shutil.which(argv[0], path=env.get("PATH")) if "/" not in argv[0] else argv[0]
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDWR, 0), (os.POSIX_SPAWN_DUP2, 0, 1)]
    with working_directory(scenario.get("cwd")):
        started = time.monotonic()
        pid = os.posix_spawn(program, argv, env, file_actions=actions, setsid=True,
                             setsigdef=(signal.SIGPIPE, signal.SIGXFSZ, signal.SIGINT))
    _, status, usage = os.wait4(pid, 0)
    return {"type": "run", "name": scenario["name"],
            "wall_ms": elapsed_ms(time.monotonic(), started),
            "cpu_ms": round((usage.ru_utime + usage.ru_stime) * 1000, 2),
            "exit_status": os.waitstatus_to_exitcode(status)}


def figures(result):
    """The numbers of one run, by name: frame_ms, key0_bytes, key1_hwm_kb, ..."""
    out = {k: v for k, v in result.items()
           if isinstance(v, (int, float)) and not isinstance(v, bool)}
    for i, key in enumerate(result.get("keys") or []):
        for field in ("bytes", "ms", "hwm_kb"):
            if key[field] is not None:
                out["key%d_%s" % (i, field)] = key[field]
    return out


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "n": len(values)}


def summary(name, results):
    table = [figures(r) for r in results]
    names = list(dict.fromkeys(k for row in table for k in row))
    timed_out = sum(1 for r in results
                    if r.get("frame_timed_out") or any(k["timed_out"] for k in r.get("keys", [])))
    return {"type": "summary", "name": name, "n": len(results),
            "keys": [k["key"] for k in results[0].get("keys", [])] if results else [],
            "timed_out": timed_out,
            "stats": {k: spread([row[k] for row in table if k in row]) for k in names}}


def ratios(a_name, b_name, pairs):
    table = []
    for a, b in pairs:
        fa, fb = figures(a), figures(b)
        table.append({k: fb[k] / fa[k] for k in fa if k in fb and fa[k]})
    names = list(dict.fromkeys(k for row in table for k in row))
    stats = {}
    for k in names:
        values = [row[k] for row in table if k in row]
        stats[k] = dict(spread(values), pairs=[round(v, 3) for v in values])
    return {"type": "ratios", "a": a_name, "b": b_name, "stats": stats}


def print_summary(record, out):
    print("%s (%d runs)" % (record["name"], record["n"]), file=out)
    for name, s in record["stats"].items():
        key = re.fullmatch(r"key(\d+)_.*", name)
        label = name
        if key and int(key.group(1)) < len(record["keys"]):
            label = "%s [%s]" % (name, record["keys"][int(key.group(1))])
        print("  %-26s %10.2f  (%.2f .. %.2f)" % (label, s["median"], s["min"], s["max"]),
              file=out)
    if record.get("timed_out"):
        print("  WARNING: %d runs did not see what they waited for" % record["timed_out"],
              file=out)


def print_ratios(record, out):
    print("ratio %s / %s, per pair" % (record["b"], record["a"]), file=out)
    for name, s in record["stats"].items():
        print("  %-26s median %6.3f  (%.3f .. %.3f)" % (name, s["median"], s["min"], s["max"]),
              file=out)


def least_bytes(runs):
    """The fewest bytes that paint runs of (row, column, sgr, text), 1-based, in that order: the
    shortest of CUP, CHA, CUF/CUB, CR with LFs and CUD (with CHA) to each run, its SGR when it
    differs from the one before, then its text. Returns (count, the bytes as text)."""
    row = column = sgr = None
    out = ""
    for to_row, to_column, run_sgr, text in runs:
        moves = ["\x1b[%sH" % ("" if to_row == 1 and to_column == 1 else
                               "%d;%d" % (to_row, to_column) if to_column != 1 else to_row)]
        if row == to_row and column is not None:
            moves.append("\x1b[%dG" % to_column if to_column != 1 else "\r")
            step = to_column - column
            if step:
                moves.append("\x1b[%s%s" % (abs(step) if abs(step) != 1 else "",
                                            "C" if step > 0 else "D"))
            else:
                moves.append("")
        elif row is not None and to_row > row:
            down = to_row - row
            if to_column == 1:
                moves.append("\r" + "\n" * down)
            cud = "\x1b[%sB" % (down if down != 1 else "")
            moves.append(cud if to_column == column else cud + "\x1b[%dG" % to_column)
        out += min(moves, key=len)
        if run_sgr != sgr:
            out += run_sgr
            sgr = run_sgr
        out += text
        row, column = to_row, to_column + len(text)
    return len(out.encode()), out


def load_scenario(text):
    scenario = json.loads(text) if text.lstrip().startswith("{") else json.load(open(text))
    if "cmd" not in scenario:
        raise SystemExit("pty_driver: a scenario needs cmd: %s" % text)
    scenario.setdefault("name", os.path.basename(scenario["cmd"][0]))
    key_steps(scenario.get("keys"))
    return scenario


class Output:
    def __init__(self, path):
        self.file = open(path, "a") if path else None

    def write(self, record):
        if self.file:
            self.file.write(json.dumps(record) + "\n")
            self.file.flush()


def main(argv=None):
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("-n", "--runs", type=int, default=15, help="runs or pairs (15)")
    common.add_argument("--warmup", type=int, default=1, help="runs left out first (1)")
    common.add_argument("--quiet", type=float, default=QUIET_MS,
                        help="silence that ends a frame, ms (150)")
    common.add_argument("--jsonl", help="append JSON lines to this file")
    common.add_argument("--quiet-table", action="store_true", help="print no table")
    common.add_argument("args", nargs=argparse.REMAINDER)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__)
    modes = parser.add_subparsers(dest="mode", required=True)
    for mode in ("run", "pairs", "wall"):
        modes.add_parser(mode, parents=[common])
    options = parser.parse_args(argv)
    args = options.args[1:] if options.args[:1] == ["--"] else options.args
    out = Output(options.jsonl)
    table = open(os.devnull, "w") if options.quiet_table else sys.stdout

    if options.mode in ("run", "wall"):
        if options.mode == "wall":
            scenario = {"name": " ".join(args), "cmd": args}
            measure = run_wall
        else:
            if len(args) != 1:
                parser.error("run takes one scenario")
            scenario = load_scenario(args[0])
            measure = run_once
        for _ in range(options.warmup):
            measure(scenario, options)
        results = []
        for _ in range(options.runs):
            results.append(measure(scenario, options))
            out.write(results[-1])
        record = summary(scenario["name"], results)
        out.write(record)
        print_summary(record, table)
        return 0

    if len(args) != 2:
        parser.error("pairs takes two scenarios")
    a, b = (load_scenario(arg) for arg in args)
    for _ in range(options.warmup):
        run_once(a, options)
        run_once(b, options)
    pairs = []
    for _ in range(options.runs):
        pair = (run_once(a, options), run_once(b, options))
        out.write(pair[0])
        out.write(pair[1])
        pairs.append(pair)
    records = [summary(a["name"], [p[0] for p in pairs]),
               summary(b["name"], [p[1] for p in pairs]),
               ratios(a["name"], b["name"], pairs)]
    for record in records:
        out.write(record)
    print_summary(records[0], table)
    print_summary(records[1], table)
    print_ratios(records[2], table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
