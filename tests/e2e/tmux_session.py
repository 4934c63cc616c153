"""Drives a full-screen program in a pane of a private tmux server.

Every session gets a server of its own (`tmux -L tova-<pid>-<random> -f /dev/null`), so tests never
see the user's tmux or each other. The pane keeps its screen after the program ends
(remain-on-exit), so the exit status and the last screen can still be read. All waits poll against a
deadline; nothing sleeps for a fixed time except the pause after Escape, which must outlast the
program's Esc delay.

    with TmuxSession([binary], cwd=workdir) as tmux:
        tmux.wait_for(r"QuickBASIC")
        tmux.send_keys("F10")
        assert tmux.wait_exit() == 0
"""

import fcntl
import os
import pty
import re
import secrets
import select
import shutil
import signal as signals
import struct
import subprocess
import tempfile
import termios
import threading
import time

from processes import (KEY_WAIT_TIMEOUT_S, POLL_S, bytes_read, descendants, is_zombie,
                       wait_for_key_wait)

# Long enough for a loaded CI machine; a passing test never waits this long.
DEFAULT_TIMEOUT_S = 15.0
# Longer than the program's Esc delay (about 25 ms), so the next key is not read as Alt+key.
ESCAPE_PAUSE_S = 0.15
# Longer than tmux's own double-click time (300 ms): with its mouse mode on, tmux takes a press
# that follows another this soon for the second or third click of one, and may keep it from the
# pane.
CLICK_PAUSE_S = 0.4

# Environment variables passed through to the program when the caller's environment has them
# (sanitizer builds need their options inside the pane too).
PASS_THROUGH = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


def copy_binary(binary, directory=None, name=None):
    """Copies `binary` into `directory` (a new temporary one when None) and returns the copy's path.

    The launcher rewrites its own executable when it saves and refuses to run outside its own
    directory, so each test runs a private copy from the copy's directory.
    """
    if directory is None:
        directory = tempfile.mkdtemp(prefix="tova-e2e-")
    target = os.path.join(directory, name or os.path.basename(binary))
    shutil.copy2(binary, target)
    os.chmod(target, 0o755)
    return target


class Style:
    """Graphic rendition of one captured cell. Colours are None (the terminal's default) or an
    index: 0-7 for SGR 30-37/40-47, 8-15 for 90-97/100-107, 0-255 for 38;5;n / 48;5;n."""

    __slots__ = ("fg", "bg", "bold", "dim", "italic", "underline", "blink", "reverse")

    def __init__(self):
        self.fg = None
        self.bg = None
        self.bold = self.dim = self.italic = self.underline = self.blink = self.reverse = False

    def copy(self):
        other = Style()
        for name in self.__slots__:
            setattr(other, name, getattr(self, name))
        return other

    def __eq__(self, other):
        return isinstance(other, Style) and all(
            getattr(self, n) == getattr(other, n) for n in self.__slots__)

    def __repr__(self):
        flags = [n for n in ("bold", "dim", "italic", "underline", "blink", "reverse")
                 if getattr(self, n)]
        return "Style(fg=%r, bg=%r%s)" % (self.fg, self.bg,
                                          "".join(", " + f for f in flags))

    def apply_sgr(self, params):
        values = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.__init__()
            elif v == 1:
                self.bold = True
            elif v == 2:
                self.dim = True
            elif v == 3:
                self.italic = True
            elif v == 4:
                self.underline = True
            elif v == 5:
                self.blink = True
            elif v == 7:
                self.reverse = True
            elif v == 22:
                self.bold = self.dim = False
            elif v == 23:
                self.italic = False
            elif v == 24:
                self.underline = False
            elif v == 25:
                self.blink = False
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = v - 30
            elif v == 39:
                self.fg = None
            elif 40 <= v <= 47:
                self.bg = v - 40
            elif v == 49:
                self.bg = None
            elif 90 <= v <= 97:
                self.fg = v - 90 + 8
            elif 100 <= v <= 107:
                self.bg = v - 100 + 8
            elif v in (38, 48) and i + 1 < len(values):
                colour = None
                if values[i + 1] == 5 and i + 2 < len(values):
                    colour = values[i + 2]
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    colour = tuple(values[i + 2:i + 5])
                    i += 4
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1


class Cell:
    __slots__ = ("char", "style")

    def __init__(self, char, style):
        self.char = char
        self.style = style

    def __repr__(self):
        return "Cell(%r, %r)" % (self.char, self.style)


_ESCAPE = re.compile(r"\x1b(?:\[([0-9;:]*)([@-~])|\][^\x07\x1b]*(?:\x07|\x1b\\)|[()][0-9A-Za-z]|.)")


def parse_cells(line, width, style=None):
    """Splits one line of `capture-pane -e` output into `width` cells. tmux emits an SGR only where
    the rendition changes, also from the end of one line to the next, so `style` is the rendition
    at the end of the line before (None: the default); it is updated to this line's end."""
    if style is None:
        style = Style()
    cells = []
    pos = 0
    for match in _ESCAPE.finditer(line):
        for ch in line[pos:match.start()]:
            cells.append(Cell(ch, style.copy()))
        pos = match.end()
        if match.group(2) == "m":
            style.apply_sgr(match.group(1).replace(":", ";"))
    for ch in line[pos:]:
        cells.append(Cell(ch, style.copy()))
    while len(cells) < width:
        cells.append(Cell(" ", Style()))
    return cells[:width]


class TmuxSession:
    """One program in one 80 x 25 pane of a private tmux server."""

    def __init__(self, argv, cwd, *, term="tmux-256color", cols=80, rows=25, home=None,
                 drives=None, path=None, lang="C.UTF-8", env=None):
        self.cols = cols
        self.rows = rows
        self.socket = "tova-%d-%s" % (os.getpid(), secrets.token_hex(4))
        self.target = "main:0.0"
        # pid -> the bytes it had read when send_when_waiting last sent it a key.
        self._read_when_sent = {}
        self._tmp_home = None
        if home is None:
            home = self._tmp_home = tempfile.mkdtemp(prefix="tova-home-")
        self.home = home
        environment = {
            "TERM": term,
            "LANG": lang,
            "HOME": home,
            "PATH": path if path is not None else "/usr/local/bin:/usr/bin:/bin",
        }
        if drives is not None:
            environment["TOVA_DRIVES"] = drives
        for name in PASS_THROUGH:
            if name in os.environ:
                environment[name] = os.environ[name]
        environment.update(env or {})
        command = ["env", "-i"] + ["%s=%s" % kv for kv in environment.items()] + list(argv)
        self._tmux("start-server", ";", "set-option", "-g", "remain-on-exit", "on", ";",
                   "set-option", "-g", "exit-empty", "off", ";",
                   "set-option", "-g", "status", "off", ";",
                   "new-session", "-d", "-s", "main", "-x", str(cols), "-y", str(rows),
                   "-c", cwd, *command)

    # -- plumbing

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, timeout=DEFAULT_TIMEOUT_S)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def display(self, fmt):
        """The value of a tmux format for the pane, e.g. '#{pane_dead}'."""
        return self._tmux("display-message", "-p", "-t", self.target, fmt).rstrip("\n")

    def teardown(self):
        self._detach_client()
        self._tmux("kill-server", check=False)
        if self._tmp_home:
            shutil.rmtree(self._tmp_home, ignore_errors=True)
            self._tmp_home = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.teardown()
        return False

    # -- input

    def send_keys(self, *names):
        """Sends keys by their tmux names (F1..F12, Up, Down, Left, Right, Home, End, PPage, NPage,
        IC, DC, Tab, BTab, Enter, Escape, BSpace, Space, C-Left, M-r, ...). Names tmux does not
        know are typed as text, so use only these. After Escape the next key waits past the Esc
        delay."""
        batch = []
        for name in names:
            batch.append(name)
            if name in ("Escape", "C-["):
                self._tmux("send-keys", "-t", self.target, *batch)
                batch = []
                time.sleep(ESCAPE_PAUSE_S)
        if batch:
            self._tmux("send-keys", "-t", self.target, *batch)

    def wait_reading(self, pid=None, timeout=KEY_WAIT_TIMEOUT_S):
        """Waits until `pid` (the pane's process when None) is blocked reading the terminal, and,
        when send_when_waiting sent it a key, has read since."""
        pid = self.pane_pid() if pid is None else pid
        wait_for_key_wait(pid, self._read_when_sent.get(pid), timeout)

    def send_when_waiting(self, *names, pid=None, timeout=KEY_WAIT_TIMEOUT_S):
        """Sends each key once the program (`pid`, the pane's process when None) is blocked
        reading the terminal. The launcher's key waits drop keys typed ahead of them, and a screen
        that is already showing says nothing of whether the program is back in its wait, so each
        key waits for the one before to have been read and handled."""
        pid = self.pane_pid() if pid is None else pid
        for name in names:
            self.wait_reading(pid, timeout)
            self._read_when_sent[pid] = bytes_read(pid)
            self.send_keys(name)

    def send_literal(self, text):
        """Types `text` as it is (also raw escape sequences such as mouse reports)."""
        self._tmux("send-keys", "-t", self.target, "-l", text)

    def send_mouse(self, button, col, row, release=False, encoding=None):
        """A mouse report at the 1-based pane cell (col, row) in the encoding the pane asked for
        (SGR when it turned on mode 1006, X10 otherwise), or in `encoding` ("sgr" or "x10").
        button: 0 left, 2 right, +32 motion."""
        self.send_literal(self.mouse_report(button, col, row, release, encoding))

    def mouse_report(self, button, col, row, release=False, encoding=None):
        """The bytes of one mouse report, as send_mouse sends them; several can go in one
        send_literal, as a terminal may send them in one write."""
        if encoding is None:
            encoding = "sgr" if self.display("#{mouse_sgr_flag}") == "1" else "x10"
        if encoding == "sgr":
            return "\x1b[<%d;%d;%d%s" % (button, col, row, "m" if release else "M")
        code = (button & ~3) | 3 if release else button
        return "\x1b[M%c%c%c" % (32 + code, 32 + col, 32 + row)

    # -- an attached client: the path a user's terminal takes

    def attach_client(self, mouse=True, term="xterm-256color"):
        """Attaches a tmux client on a pseudo-terminal of the pane's size, as a user's terminal
        would be, with tmux's mouse mode on or off. Reports written by client_mouse then take the
        real path: tmux reads them from the client's terminal, applies its mouse bindings and
        passes them to the pane in the encoding the pane asked for. Returns once the client has
        asked its terminal for mouse reports."""
        self._tmux("set-option", "-g", "mouse", "on" if mouse else "off", ";",
                   "set-option", "-g", "window-size", "manual")
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.execvpe("tmux", ["tmux", "-L", self.socket, "-f", "/dev/null", "attach",
                                    "-t", "main"],
                           {"TERM": term, "LANG": "C.UTF-8",
                            "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
            finally:
                os._exit(127)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, self.cols, 0, 0))
        self._client = {"pid": pid, "fd": fd, "output": bytearray(), "lock": threading.Lock()}
        # The client's output is read all the time, so that it never blocks on a full terminal.
        reader = threading.Thread(target=self._read_client, args=(self._client,), daemon=True)
        reader.start()
        self._client["reader"] = reader

        def asked():
            with self._client["lock"]:
                return b"\x1b[?1006h" in self._client["output"]
        if mouse:
            self.wait_until(asked, what="the client to turn its terminal's mouse reports on")

    @staticmethod
    def _read_client(client):
        while True:
            try:
                ready, _, _ = select.select([client["fd"]], [], [], 0.5)
                if not ready:
                    if client.get("closed"):
                        return
                    continue
                data = os.read(client["fd"], 65536)
            except OSError:
                return
            if not data:
                return
            with client["lock"]:
                client["output"] += data

    def client_output(self):
        """Everything tmux has sent to the attached client's terminal so far."""
        with self._client["lock"]:
            return bytes(self._client["output"])

    def client_mouse(self, button, col, row, release=False):
        """A mouse report from the user's terminal (SGR, as tmux asks its terminal for) at the
        1-based cell (col, row). button: 0 left, 2 right, +32 motion. A press of another button
        or on another cell than the press before waits until tmux cannot take it for a second
        click; a press like the one before (a double click) goes at once."""
        if not release and button < 32:
            last = self._client.get("last_press")
            if last is not None and last[0] != (button, col, row):
                pause = CLICK_PAUSE_S - (time.monotonic() - last[1])
                if pause > 0:
                    time.sleep(pause)
            self._client["last_press"] = ((button, col, row), time.monotonic())
        os.write(self._client["fd"], b"\x1b[<%d;%d;%d%s" % (button, col, row,
                                                            b"m" if release else b"M"))

    def _detach_client(self):
        client = getattr(self, "_client", None)
        if not client:
            return
        self._client = None
        client["closed"] = True
        try:
            os.kill(client["pid"], signals.SIGTERM)
            os.waitpid(client["pid"], 0)
        except OSError:
            pass
        client["reader"].join(timeout=2)
        try:
            os.close(client["fd"])
        except OSError:
            pass

    # -- output

    def capture(self):
        """The pane's rows as text, each padded to the pane's width."""
        out = self._tmux("capture-pane", "-p", "-N", "-t", self.target)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        return [line.ljust(self.cols)[:self.cols] for line in lines]

    def capture_cells(self):
        """The pane's cells: rows of Cell(char, Style)."""
        out = self._tmux("capture-pane", "-p", "-e", "-N", "-t", self.target)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        style = Style()
        return [parse_cells(line, self.cols, style) for line in lines]

    def capture_charset(self):
        """The pane's cells as (char, line_drawing) pairs: line_drawing is True where the cell was
        written in the terminal's alternate (line-drawing) character set, whose letters tmux
        captures as they are ("q" for a horizontal line) between SO and SI."""
        out = self._tmux("capture-pane", "-p", "-e", "-N", "-t", self.target)
        lines = out.split("\n")[:self.rows]
        lines += [""] * (self.rows - len(lines))
        rows = []
        line_drawing = False
        for line in lines:
            cells = []
            # The text between escape sequences; the set shifted in carries on to the next line.
            for text in _ESCAPE.sub("\x00", line).split("\x00"):
                for ch in text:
                    if ch == "\x0e":
                        line_drawing = True
                    elif ch == "\x0f":
                        line_drawing = False
                    else:
                        cells.append((ch, line_drawing))
            cells += [(" ", False)] * (self.cols - len(cells))
            rows.append(cells[:self.cols])
        return rows

    def screen_text(self):
        return "\n".join(self.capture())

    def wait_for(self, condition, timeout=DEFAULT_TIMEOUT_S):
        """Polls the screen until `condition` holds and returns the rows. `condition` is a regular
        expression searched in the rows joined by newlines, or a function of the list of rows."""
        if isinstance(condition, str):
            pattern = re.compile(condition)
            test = lambda rows: pattern.search("\n".join(rows)) is not None  # noqa: E731
        else:
            test = condition
        deadline = time.monotonic() + timeout
        while True:
            rows = self.capture()
            if test(rows):
                return rows
            if time.monotonic() >= deadline:
                raise AssertionError("timed out after %.0f s waiting for %r; screen:\n%s"
                                     % (timeout, condition, "\n".join("|%s|" % r for r in rows)))
            time.sleep(POLL_S)

    def wait_written(self, path, timeout=DEFAULT_TIMEOUT_S):
        """Waits until the file at `path` holds a whole line: a shell creates the file of a
        redirection before the command writes into it."""
        def written():
            try:
                with open(path) as f:
                    return f.read().endswith("\n")
            except OSError:
                return False
        self.wait_until(written, timeout, path)

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT_S, what="condition"):
        """Polls `predicate()` (no arguments) until it is true."""
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() >= deadline:
                raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
            time.sleep(POLL_S)

    # -- process

    def is_dead(self):
        return self.display("#{pane_dead}") == "1"

    def wait_exit(self, timeout=DEFAULT_TIMEOUT_S):
        """Waits for the program to end and returns its exit status (128 + n for signal n)."""
        result = []

        pane_pid = self.pane_pid()
        server_pid = int(self.display("#{pid}"))

        def ended():
            if self.is_dead():
                # tmux may mark the pane dead a moment before it has the status.
                fields = self.display("#{pane_dead_status} #{pane_dead_signal}").split(" ")
                if fields[0]:
                    result.append(int(fields[0]))
                    return True
                if len(fields) > 1 and fields[1]:
                    result.append(128 + int(fields[1]))
                    return True
            # tmux can miss the SIGCHLD of a program that ends quickly and leave it a zombie
            # (seen with tmux 3.3a); a SIGCHLD of our own makes the server reap it.
            if is_zombie(pane_pid):
                os.kill(server_pid, signals.SIGCHLD)
            return False

        self.wait_until(ended, timeout, "the program to exit")
        return result[0]

    def pane_pid(self):
        return int(self.display("#{pane_pid}"))

    def descendants(self, pid=None):
        """PIDs of the processes below `pid` (the pane's process when None), nearest first."""
        return descendants(self.pane_pid() if pid is None else pid)

    def kill(self, sig=signals.SIGTERM, pid=None):
        """Sends `sig` to `pid` (the pane's process when None)."""
        os.kill(self.pane_pid() if pid is None else pid, sig)

    # -- terminal state

    def flags(self):
        """The pane's terminal modes as tmux tracks them."""
        names = ("alternate_on", "keypad_flag", "keypad_cursor_flag", "mouse_standard_flag",
                 "mouse_button_flag", "mouse_any_flag", "mouse_sgr_flag", "cursor_flag")
        values = self.display(" ".join("#{%s}" % n for n in names)).split(" ")
        return {n: v == "1" for n, v in zip(names, values)}

    def resize(self, cols, rows):
        self._tmux("resize-window", "-t", "main:0", "-x", str(cols), "-y", str(rows))
        self.cols = cols
        self.rows = rows
