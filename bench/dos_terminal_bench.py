#!/usr/bin/env python3
"""A DOS program in TOVA's own terminal, against DOSBox's window, measured.

    dos_terminal_bench.py path/to/tova path/to/fake/dos/programs [--keys N] [--starts N]
                          [--clicks N] [--cycles SETTING]

TOVA runs in a pseudo-terminal of 80 x 25 (TERM=xterm-256color, no DISPLAY); F7 starts a fake
QB.EXE that writes each key's character into one cell. Measured, each for the terminal's two
ways of giving keys (XTEST on a private Xvfb, and the BIOS keyboard buffer when there is no
Xvfb) and, where it applies, for the DOSBox window (TOVA_DOS_WINDOW=1 on an Xvfb of its own):

  start-up        F7 to the program's first screen on the terminal, the median of --starts
                  runs (the window: once, to the program's first file), against DOSBox's own
                  start (spawn to a program's first file, dummy video driver) with its logo and
                  with the logo cut short by a SIGINT as soon as SDL's handler is in
  key             a key written to the terminal at a random moment to the changed cell coming
                  out of it: median and 95th percentile over N keys (the window: xdotool key to
                  the changed cell in DOSBox's memory, the xdotool process start included)
  screen change   a cell written into DOSBox's video memory at a random moment (2-12 ms after
                  the last one showed; no quiet waited for) to the terminal showing it
  bytes           sent to the terminal for a one-cell change, against the least that draws it
                  (a cursor address to the cell, the character, a cursor address back)
  cpu             DOSBox, TOVA and the X server together while the program waits for a key, in
                  per cent of one core over 5 s (--cpu-seconds), against DOSBox alone in its window; every way
                  runs at the same speed setting (--cycles, written as the user's own DOSBox
                  configuration; DOSBox's default without it)

and the terminal's other input (--clicks N, 0 to leave it out), in the XTEST way:

  click           a mouse press written to the terminal (SGR, at a random cell, at a random
                  moment) to the DOS program's INT 33h answer in its video memory (MOUSE33.COM,
                  which asks function 3 as fast as it can): median and 95th percentile
  key in a drag   a key written while the terminal reports a drag (motion with the left button
                  held every 8 ms) to its changed cell coming out of the terminal
  paste           2,000 characters pasted (bracketed) into KEYLOG.COM, which reads INT 16h as
                  fast as it can: from the paste written to the program's count showing 2,000,
                  and whether every key arrived in order (in both ways); meanwhile, a cell
                  written into the program's screen at random moments to the terminal showing it

Python 3 standard library only; reading DOSBox's memory needs the same user (no ptrace
restriction beyond the default).
"""

import argparse
import os
import pty
import random
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import fcntl

F7 = b"\x1b[18~"
QB_TITLE = b"QuickBasic 4.5"
KNOWN = "TOVA KEY SCREEN"
# What xterm 379 (no sixel) answers: its kind and version, its name, its primary attributes.
ANSWERS = [(b"\x1b[>c", b"\x1b[>41;379;0c"), (b"\x1b[>0q", b"\x1bP>|XTerm(379)\x1b\\"),
           (b"\x1b[c", b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"), (b"\x1b[6n", b"\x1b[1;1R")]
LEAST_ONE_CELL = len("\x1b[14H") + 1 + len("\x1b[11;41H")


def clock_ticks():
    return os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / clock_ticks()
    except OSError:
        return 0.0


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError):
                pass
    found, queue = [], [root]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


def find_video(pid, known=KNOWN, attribute=0x1E):
    """The address of the fake program's known text in DOSBox's memory, and an open file."""
    pattern = b"".join(bytes([ord(c), attribute]) for c in known)
    mem = open("/proc/%d/mem" % pid, "r+b", buffering=0)
    with open("/proc/%d/maps" % pid) as f:
        maps = [line.split() for line in f]
    for fields in maps:
        if "rw" not in fields[1] or (len(fields) > 5 and fields[5] != "[heap]"):
            continue
        start, end = (int(x, 16) for x in fields[0].split("-"))
        try:
            mem.seek(start)
            data = mem.read(end - start)
        except OSError:
            continue
        at = data.find(pattern)
        if at >= 0:
            return mem, start + at
    mem.close()
    return None, None


# The user's DOSBox speed setting (--cycles) for every way, DOSBox alone included: TOVA fixes
# none, so the ways compare at the same one. None: DOSBox's default (auto).
CYCLES = None
# How long the processor time is measured (--cpu-seconds).
CPU_SECONDS = 5.0


def write_speed_setting(home):
    """The user's DOSBox configuration in `home`, holding only the speed setting."""
    if CYCLES is not None:
        os.makedirs(os.path.join(home, ".dosbox"), exist_ok=True)
        with open(os.path.join(home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
            f.write("[cpu]\ncycles=%s\n" % CYCLES)


class Setup:
    """C:\\TOVA with a copy of tova, D:\\QB45\\QB.EXE the one-cell program."""

    def __init__(self, binary, programs, fake):
        self.base = tempfile.mkdtemp(prefix="tova-dosbench-")
        self.home_dir = os.path.join(self.base, "home")
        self.tova_dir = os.path.join(self.base, "c", "TOVA")
        self.qb_dir = os.path.join(self.base, "d", "QB45")
        for d in (self.home_dir, self.tova_dir, self.qb_dir):
            os.makedirs(d)
        self.tova = os.path.join(self.tova_dir, "tova")
        shutil.copy(binary, self.tova)
        shutil.copy(os.path.join(programs, fake), os.path.join(self.qb_dir, "QB.COM"))
        self.keys = os.path.join(self.tova_dir, "KEYS.TXT")
        write_speed_setting(self.home_dir)

    def env(self, extra):
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": self.home_dir,
               "PATH": self.qb_dir + ":/usr/local/bin:/usr/bin:/bin",
               "TOVA_DRIVES": "C=%s;D=%s" % (os.path.join(self.base, "c"),
                                             os.path.join(self.base, "d"))}
        env.update(extra)
        return env

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


class Screen:
    """The 80 x 25 cells the terminal shows, from the bytes sent to it: enough of a terminal to
    see text that arrives in pieces (cursor addressing and moves, erasing; other sequences are
    passed over)."""

    SEQUENCE = re.compile(rb"\x1b(?:\[([0-9;?>:]*)[ -/]*([@-~])|\][^\x07\x1b]*(?:\x07|\x1b\\)"
                          rb"|P[^\x1b]*\x1b\\|[()][0-9A-Za-z]|[^\[\]P()])")

    def __init__(self):
        self.cells = [[" "] * 80 for _ in range(25)]
        self.row = self.col = 0
        self.rest = b""

    def row_text(self, row):
        return "".join(self.cells[row])

    def feed(self, data):
        data = self.rest + data
        self.rest = b""
        at = 0
        while at < len(data):
            byte = data[at]
            if byte == 0x1B:
                match = self.SEQUENCE.match(data, at)
                if match is None:
                    if len(data) - at < 64:
                        self.rest = data[at:]  # the rest comes with the next read
                        return
                    at += 1
                    continue
                if match.group(2) is not None:
                    self.csi(match.group(1).decode(), match.group(2).decode())
                at = match.end()
            elif byte == 0x0D:
                self.col, at = 0, at + 1
            elif byte == 0x0A:
                self.row, at = min(24, self.row + 1), at + 1
            elif byte == 0x08:
                self.col, at = max(0, self.col - 1), at + 1
            elif byte < 0x20:
                at += 1
            else:
                # One cell for a character, however many bytes its UTF-8 takes.
                length = 1 if byte < 0x80 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
                if at + length > len(data):
                    self.rest = data[at:]
                    return
                self.cells[self.row][min(79, self.col)] = (
                    chr(byte) if byte < 0x80 else data[at:at + length].decode(errors="replace"))
                self.col, at = min(80, self.col + 1), at + length

    def csi(self, params, final):
        if params.startswith(("?", ">")):
            return
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        first = numbers[0] if numbers else 0
        if final in "Hf":
            self.row = min(24, max(1, first) - 1)
            self.col = min(79, max(1, numbers[1] if len(numbers) > 1 else 1) - 1)
        elif final == "G":
            self.col = min(79, max(1, first) - 1)
        elif final == "d":
            self.row = min(24, max(1, first) - 1)
        elif final == "C":
            self.col = min(79, self.col + max(1, first))
        elif final == "D":
            self.col = max(0, self.col - max(1, first))
        elif final == "B":
            self.row = min(24, self.row + max(1, first))
        elif final == "A":
            self.row = max(0, self.row - max(1, first))
        elif final == "K":
            start, end = {0: (self.col, 80), 1: (0, self.col + 1), 2: (0, 80)}.get(first, (0, 0))
            self.cells[self.row][start:end] = [" "] * (end - start)
        elif final == "X":
            end = min(80, self.col + max(1, first))
            self.cells[self.row][self.col:end] = [" "] * (end - self.col)
        elif final == "J" and first == 2:
            self.cells = [[" "] * 80 for _ in range(25)]


class Pty:
    def __init__(self, setup, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(setup.tova_dir)
            os.execve(setup.tova, [setup.tova], setup.env(env))
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.seen = b""
        self.pending = b""
        self.screen = Screen()

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b""
        self.answer(data)
        self.screen.feed(data)
        self.seen += data
        return data

    def answer(self, data):
        """Answers the terminal queries in `data` as an xterm without sixel does, in order, so
        that nothing waits for an answer a real terminal gives at once."""
        queries = self.pending + data
        self.pending = b""
        replies = []
        at = queries.find(b"\x1b[")
        while at >= 0:
            for query, reply in ANSWERS:
                if queries.startswith(query, at):
                    replies.append(reply)
                    break
            at = queries.find(b"\x1b[", at + 2)
        # A query split between two reads is taken with the next.
        tail = queries.rfind(b"\x1b")
        if tail >= 0 and len(queries) - tail < 8:
            self.pending = queries[tail:]
        if replies:
            os.write(self.fd, b"".join(replies))

    def wait_for(self, needle, timeout=60):
        deadline = time.monotonic() + timeout
        while needle not in self.seen:
            if time.monotonic() > deadline:
                raise RuntimeError("no %r in %r" % (needle, self.seen[-400:]))
            self.read(0.05)
        self.seen = b""

    def wait_for_row(self, row, text, timeout=60):
        """Until the terminal shows `text` at the start of `row` (0-based), however it came."""
        deadline = time.monotonic() + timeout
        while not self.screen.row_text(row).startswith(text):
            if time.monotonic() > deadline:
                raise RuntimeError("no %r in row %d: %r" % (text, row, self.screen.row_text(row)))
            self.read(0.05)
        self.seen = b""

    def write(self, data):
        os.write(self.fd, data)

    def drain(self, quiet=0.3):
        while self.read(quiet):
            pass
        self.seen = b""

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except OSError:
            pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            self.read(0.05)
            if os.waitpid(self.pid, os.WNOHANG)[0] == self.pid:
                break
        os.close(self.fd)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def summary(values):
    return "median %.1f ms, 95th percentile %.1f ms (%d)" % (
        statistics.median(values), percentile(values, 0.95), len(values))


def measure_cpu(pids, seconds=5.0):
    """Per cent of one core, in all and for each program."""
    before = {p: cpu_seconds(p) for p in pids}
    time.sleep(seconds)
    each = {}
    for p in pids:
        name = comm(p)
        each[name] = each.get(name, 0.0) + 100.0 * (cpu_seconds(p) - before[p]) / seconds
    return sum(each.values()), each


def press_f7(term):
    """F7 once TOVA's screen is up, anything it drew before read away; when it was written."""
    term.wait_for(QB_TITLE)
    term.drain()
    start = time.monotonic()
    term.write(F7)
    return start


def terminal_way(binary, programs, keys, starts, with_x):
    """The figures of the terminal's way, with XTEST keys or with the BIOS buffer."""
    setup = Setup(binary, programs, "ONECELL.COM")
    extra = {}
    if not with_x:
        # No Xvfb on the way: PATH holds only the environment, DOSBox is named.
        extra = {"PATH": setup.qb_dir, "TOVA_DOSBOX": shutil.which("dosbox")}
    term = Pty(setup, extra)
    results = {}
    try:
        times = []
        for n in range(starts):
            if n > 0:
                term.write(b"\x1b")
            start = press_f7(term)
            term.wait_for_row(0, KNOWN)
            times.append((time.monotonic() - start) * 1000)
        results["start-up"] = statistics.median(times)
        results["start-ups"] = times
        term.drain(0.5)
        tree = descendants(term.pid)
        dosbox = [p for p in tree if comm(p) == "dosbox"]
        results["cpu"] = measure_cpu([term.pid] + tree, CPU_SECONDS)
        latencies, sizes = [], []
        letters = "abcdefghijklmnopqrstuvwxyz"
        rng = random.Random()
        for n in range(keys):
            letter = letters[n % 26].encode()
            # At a random moment, not in step with TOVA's look at the screen.
            time.sleep(rng.uniform(0.002, 0.012))
            term.read(0)
            term.seen = b""
            sent = time.monotonic()
            term.write(letter)
            while letter not in term.seen:
                if not term.read(5):
                    raise RuntimeError("key %r did not show" % letter)
            latencies.append((time.monotonic() - sent) * 1000)
            term.read(0.03)  # the rest of the frame, if it came in pieces
            sizes.append(len(term.seen))
        results["key"] = latencies
        results["bytes"] = sizes
        if dosbox:
            mem, video = find_video(dosbox[0])
            if mem is not None:
                changes = []
                for n in range(keys):
                    letter = letters[n % 26].upper().encode()
                    # At a random moment: no quiet waited for before it, which would put every
                    # change at the same place in TOVA's tick.
                    time.sleep(rng.uniform(0.002, 0.012))
                    term.read(0)
                    term.seen = b""
                    mem.seek(video + 20 * 160)
                    written = time.monotonic()
                    mem.write(letter + b"\x07")
                    while letter not in term.seen:
                        if not term.read(5):
                            raise RuntimeError("the change did not show")
                    changes.append((time.monotonic() - written) * 1000)
                results["screen change"] = changes
                mem.close()
        term.write(b"\x1b")
        term.wait_for(QB_TITLE, 30)
    finally:
        term.close()
        setup.cleanup()
    return results


def sigint_caught(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGINT - 1)) != 0
    except (OSError, ValueError):
        pass
    return False


def dosbox_own_start(programs, runs=5, cut=False):
    """Spawn to the first file a program writes, for DOSBox alone (dummy video driver); with
    `cut`, its logo cut short by one SIGINT as soon as SDL's handler is in."""
    times = []
    for _ in range(runs):
        base = tempfile.mkdtemp(prefix="tova-dosbench-own-")
        try:
            shutil.copy(os.path.join(programs, "ARGECHO.COM"), base)
            write_speed_setting(base)
            conf = os.path.join(base, "RUN.CONF")
            with open(conf, "w") as f:
                f.write("[autoexec]\n@echo off\nmount c \"%s\" >NUL\n"
                        "c:\nARGECHO.COM\nexit\n" % base)
            # Sound as the user has it, as TOVA starts DOSBox; the user's configuration first.
            env = dict(os.environ, SDL_VIDEODRIVER="dummy", HOME=base)
            env.pop("SDL_AUDIODRIVER", None)
            user = os.path.join(base, ".dosbox", "dosbox-0.74-3.conf")
            confs = (["-conf", user] if os.path.exists(user) else []) + ["-conf", conf]
            start = time.monotonic()
            process = subprocess.Popen(["dosbox"] + confs, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if cut:
                while not sigint_caught(process.pid):
                    time.sleep(0.0005)
                process.send_signal(signal.SIGINT)
            while not os.path.exists(os.path.join(base, "ARGS.TXT")):
                time.sleep(0.002)
            times.append((time.monotonic() - start) * 1000)
            process.wait(timeout=30)
        finally:
            shutil.rmtree(base, ignore_errors=True)
    return statistics.median(times)


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                                "-screen", "0", "1024x768x24"], pass_fds=[write_end],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 1)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return process, ":" + number.decode().strip()


def window_way(binary, programs, keys):
    """The DOSBox window on a private Xvfb: start-up, key latency through xdotool, cpu."""
    if shutil.which("xdotool") is None:
        return {}
    x, display = start_xvfb()
    time.sleep(0.3)
    setup = Setup(binary, programs, "ONECELL.COM")
    term = Pty(setup, {"DISPLAY": display, "TOVA_DOS_WINDOW": "1"})
    results = {}
    try:
        start = press_f7(term)
        while not os.path.exists(setup.keys):
            if time.monotonic() - start > 30:
                raise RuntimeError("the window's program did not start: %r" % term.seen[-400:])
            term.read(0.002)
        results["start-up"] = (time.monotonic() - start) * 1000
        time.sleep(1.0)
        tree = descendants(term.pid)
        dosbox = [p for p in tree if comm(p) == "dosbox"]
        results["cpu"] = measure_cpu([term.pid, x.pid] + tree, CPU_SECONDS)
        env = dict(os.environ, DISPLAY=display)
        subprocess.run(["xdotool", "mousemove", "100", "100"], env=env)
        mem, video = find_video(dosbox[0]) if dosbox else (None, None)
        if mem is not None:
            latencies = []
            letters = "abcdefghijklmnopqrstuvwxyz"
            for n in range(keys):
                letter = letters[n % 26]
                sent = time.monotonic()
                subprocess.run(["xdotool", "key", letter], env=env)
                while True:
                    mem.seek(video + 13 * 160)
                    if mem.read(1) == letter.encode():
                        break
                    if time.monotonic() - sent > 5:
                        raise RuntimeError("the window's key did not arrive")
                    time.sleep(0.0005)
                latencies.append((time.monotonic() - sent) * 1000)
            results["key"] = latencies
            mem.close()
        subprocess.run(["xdotool", "key", "Escape"], env=env)
        term.wait_for(QB_TITLE, 30)
    finally:
        term.close()
        setup.cleanup()
        x.terminate()
        x.wait()
    return results


PASTE_START, PASTE_END = b"\x1b[200~", b"\x1b[201~"


def paste_text(length, rng):
    words = ["FOR", "I", "=", "1", "TO", "10:", "PRINT", "I;", "NEXT", "x$", '"Hello,', 'World!"',
             "(a", "+", "b)", "*", "2", "REM", "aabbcc", "zz", "#3", "%", "&H1F"]
    text = ""
    while len(text) < length:
        text += rng.choice(words) + ("\r" if rng.random() < 0.08 else " ")
    return text[:length]


def sgr(button, col, row, release=False):
    return b"\x1b[<%d;%d;%d%s" % (button, col, row, b"m" if release else b"M")


def poll_memory(mem, address, length, predicate, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        mem.seek(address)
        data = mem.read(length)
        if predicate(data):
            return time.monotonic()
        if time.monotonic() > deadline:
            raise RuntimeError("DOSBox's memory at %x stayed %r" % (address, data))
        time.sleep(0.0002)


def start_program(binary, programs, fake, known, with_x):
    """TOVA in a pty, F7 pressed, the fake program's known row shown: the setup, the pty and
    the program's video memory (an open file and the address of row 0)."""
    setup = Setup(binary, programs, fake)
    extra = {} if with_x else {"PATH": setup.qb_dir, "TOVA_DOSBOX": shutil.which("dosbox")}
    term = Pty(setup, extra)
    press_f7(term)
    term.wait_for_row(0, known)
    term.drain(0.5)
    dosbox = [p for p in descendants(term.pid) if comm(p) == "dosbox"]
    mem, video = find_video(dosbox[0], known, 0x1F) if dosbox else (None, None)
    if mem is None:
        term.close()
        setup.cleanup()
        raise RuntimeError("no %r in DOSBox's memory" % known)
    return setup, term, mem, video


def end_program(setup, term, mem):
    term.write(b"\x1b")
    term.wait_for(QB_TITLE, 30)
    mem.close()
    term.close()


def mouse_way(binary, programs, clicks, rng):
    """Clicks to the INT 33h answer; keys typed during a drag to their cells."""
    setup, term, mem, video = start_program(binary, programs, "MOUSE33.COM", "TOVA MOUSE", True)
    results = {}
    try:
        row1 = video + 160
        answers = []
        for _ in range(clicks):
            col, row = rng.randint(1, 80), rng.randint(1, 25)
            time.sleep(rng.uniform(0.02, 0.08))
            sent = time.monotonic()
            term.write(sgr(0, col, row))
            answers.append((poll_memory(mem, row1, 4, lambda d: d[:4] == b"0\x071\x07")
                            - sent) * 1000)
            term.drain(0.01)
            term.write(sgr(0, col, row, release=True))
            poll_memory(mem, row1, 4, lambda d: d[:4] == b"0\x070\x07")
        results["click"] = answers
        end_program(setup, term, mem)
    finally:
        setup.cleanup()
    setup, term, mem, video = start_program(binary, programs, "KEYLOG.COM", "TOVA KEY LOG", True)
    try:
        term.write(sgr(0, 5, 5))
        col, row, during = 5, 5, []
        letters = "abcdefghijklmnopqrstuvwxyz"
        for n in range(clicks):
            key_at = time.monotonic() + rng.uniform(0.02, 0.1)
            while time.monotonic() < key_at:
                col = max(1, min(80, col + rng.choice((-1, 1))))
                row = max(1, min(25, row + rng.choice((-1, 0, 1))))
                term.write(sgr(32, col, row))
                term.read(0.008)
            letter = letters[n % 26].encode()
            term.seen = b""
            sent = time.monotonic()
            term.write(letter)
            while letter not in term.seen:
                term.write(sgr(32, col, row))
                if not term.read(0.008) and time.monotonic() - sent > 5:
                    raise RuntimeError("key %r did not show during the drag" % letter)
            during.append((time.monotonic() - sent) * 1000)
        term.write(sgr(0, col, row, release=True))
        results["key in a drag"] = during
        end_program(setup, term, mem)
    finally:
        setup.cleanup()
    return results


def paste_way(binary, programs, with_x, rng):
    """2,000 characters pasted: the time to the last one read, and whether all came in order."""
    setup, term, mem, video = start_program(binary, programs, "KEYLOG.COM", "TOVA KEY LOG", with_x)
    try:
        text = paste_text(2000, rng)
        count = video + 160
        sent = time.monotonic()
        term.write(PASTE_START + text.encode() + PASTE_END)
        # Meanwhile, cells changed in the program's screen (row 20, glyphs no paste has) at
        # random moments, to the terminal showing them.
        changes, glyph = [], 0
        while True:
            mem.seek(count)
            if mem.read(10)[0:10:2] == b"02000":
                break
            if time.monotonic() - sent > 60:
                raise RuntimeError("the paste did not arrive whole")
            time.sleep(rng.uniform(0.01, 0.05))
            glyph = 1 - glyph
            shown = ("\u2588", "\u2591")[glyph].encode()
            term.seen = b""
            mem.seek(video + 20 * 160)
            written = time.monotonic()
            mem.write(bytes([(0xDB, 0xB0)[glyph], 0x07]))
            while shown not in term.seen:
                if not term.read(5):
                    raise RuntimeError("the change did not show during the paste")
            changes.append((time.monotonic() - written) * 1000)
        done = poll_memory(mem, count, 10, lambda d: d[0:10:2] == b"02000", timeout=60)
        seconds = done - sent
        end_program(setup, term, mem)
        with open(os.path.join(setup.tova_dir, "KEYLOG.BIN"), "rb") as f:
            data = f.read()
        got = bytes(data[0::2]).decode("latin-1")
        return {"paste": (seconds, got == text), "change in a paste": changes}
    finally:
        setup.cleanup()


def report_input(name, results):
    print("== %s" % name)
    if "click" in results:
        print("  click         %s to the INT 33h answer" % summary(results["click"]))
    if "key in a drag" in results:
        print("  key in a drag %s" % summary(results["key in a drag"]))
    if "paste" in results:
        seconds, whole = results["paste"]
        print("  paste         2,000 characters read in %.2f s, %s" % (
            seconds, "whole and in order" if whole else "NOT WHOLE"))
    if results.get("change in a paste"):
        print("  change in it  %s from a cell written in the program's screen to the terminal"
              % summary(results["change in a paste"]))


def report(name, results, own_start, window_cpu=None):
    """`own_start`: DOSBox's own start with its logo and without; `window_cpu`: the window's
    processor time, which the terminal's is set against."""
    print("== %s" % name)
    if "start-up" in results:
        with_logo, without_logo = own_start
        print("  start-up      %.0f ms from F7: %.2fx DOSBox's own start with its logo (%.0f ms), "
              "%.2fx without (%.0f ms)" % (results["start-up"], results["start-up"] / with_logo,
                                          with_logo, results["start-up"] / without_logo,
                                          without_logo))
        if len(results.get("start-ups", [])) > 1:
            print("                median of %d starts: %s ms" % (
                len(results["start-ups"]), " ".join("%.0f" % t for t in results["start-ups"])))
    if "key" in results:
        print("  key           %s" % summary(results["key"]))
    if "screen change" in results:
        print("  screen change %s" % summary(results["screen change"]))
    if "bytes" in results:
        sizes = results["bytes"]
        print("  bytes         median %d for a one-cell change, least %d: %.2fx"
              % (statistics.median(sizes), LEAST_ONE_CELL,
                 statistics.median(sizes) / LEAST_ONE_CELL))
    if "cpu" in results:
        total, each = results["cpu"]
        print("  cpu           %.1f%% of one core while the program waits for a key (%s)"
              % (total, ", ".join("%s %.1f%%" % kv for kv in sorted(each.items()))))
        if window_cpu:
            print("                %.2fx DOSBox alone in its window (%.1f%%), speed setting %s"
                  % (total / window_cpu, window_cpu, CYCLES or "DOSBox's default"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("programs")
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--starts", type=int, default=5,
                        help="F7 to the first screen this many times (the median is reported)")
    parser.add_argument("--clicks", type=int, default=100,
                        help="clicks and keys in a drag to measure (0: the mouse and the paste "
                        "are left out)")
    parser.add_argument("--input-only", action="store_true",
                        help="only the mouse and the paste")
    parser.add_argument("--cycles", help="the user's DOSBox speed setting for every way "
                        "(\"fixed 10000\", \"max\"; default: DOSBox's own, auto)")
    parser.add_argument("--cpu-seconds", type=float, default=5.0,
                        help="how long the processor time is measured in each way")
    args = parser.parse_args()
    global CYCLES, CPU_SECONDS
    CYCLES = args.cycles
    CPU_SECONDS = args.cpu_seconds
    binary = os.path.abspath(args.binary)
    programs = os.path.abspath(args.programs)
    if args.clicks > 0:
        rng = random.Random()
        report_input("terminal, the mouse through XTEST (private Xvfb)",
                     mouse_way(binary, programs, args.clicks, rng))
        report_input("terminal, a paste through XTEST (private Xvfb)",
                     paste_way(binary, programs, True, rng))
        report_input("terminal, a paste through the BIOS buffer (no Xvfb)",
                     paste_way(binary, programs, False, rng))
    if args.input_only:
        return 0
    own = (dosbox_own_start(programs, max(5, args.starts)),
           dosbox_own_start(programs, max(5, args.starts), cut=True))
    window = window_way(binary, programs, args.keys)
    window_cpu = window["cpu"][0] if "cpu" in window else None
    report("terminal, keys through XTEST (private Xvfb)",
           terminal_way(binary, programs, args.keys, args.starts, True), own, window_cpu)
    report("terminal, keys through the BIOS buffer (no Xvfb)",
           terminal_way(binary, programs, args.keys, args.starts, False), own, window_cpu)
    report("DOSBox window (TOVA_DOS_WINDOW=1)", window, own)


if __name__ == "__main__":
    sys.exit(main())
