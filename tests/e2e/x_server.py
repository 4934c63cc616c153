"""A private Xvfb for the tests that need a real X display (DOSBox's window, a real xterm), and
the launcher in an xterm on it, read from the window's pixels and driven by X events."""

import collections
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from processes import bytes_read, process_running, wait_for_key_wait

DEADLINE_S = 30.0
POLL_S = 0.1
# How -displayfd reports each display number that another server has.
PROBING = ("_XSERVTransSocketUNIXCreateListener: ...SocketCreateListener() failed",
           "_XSERVTransMakeAllCOTSServerListeners: server already running")


def poll_until(probe, what, timeout=DEADLINE_S):
    """Polls `probe()` until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(POLL_S)


class XServer:
    """A private Xvfb; DISPLAY is its `display`."""

    def __init__(self, screen="1280x800x24"):
        read_end, write_end = os.pipe()
        # What the server says goes to a file, for a failure's report.
        self.log = tempfile.TemporaryFile(mode="w+", prefix="tova-xvfb-")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", screen],
            pass_fds=[write_end], stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + DEADLINE_S
        with os.fdopen(read_end, "rb") as announced:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = announced.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.close()
            raise AssertionError("Xvfb did not start: " + self.said())
        self.display = ":" + number.decode().strip()
        # The number is announced a moment before the server takes clients: a client started in
        # between (DOSBox, xterm) cannot open the display. Without -noreset the server resets
        # each time its last client leaves (this probe, or SDL's own probe inside DOSBox), and a
        # client that connects during the reset is refused: "open, close, open again" right after
        # the start failed 11 times in 40 so, and never with -noreset.
        while subprocess.run(["xdpyinfo", "-display", self.display],
                             capture_output=True).returncode != 0:
            if self.process.poll() is not None or time.monotonic() >= deadline:
                failure = "Xvfb did not take clients on %s: %s" % (self.display, self.state())
                self.close()
                raise AssertionError(failure)
            time.sleep(POLL_S)

    def window_names(self):
        result = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                                capture_output=True, text=True, timeout=DEADLINE_S)
        return result.stdout

    def state(self):
        """Which of the ways a display fails this was, for a failure's report: the server ended,
        its socket is gone, it refuses clients now, or it takes them (and the client itself was
        slow or wrong); then what the server said."""
        status = self.process.poll()
        socket = "/tmp/.X11-unix/X" + self.display[1:]
        probe = subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True,
                               text=True)
        if status is not None:
            verdict = "the X server died (status %d)" % status
        elif probe.returncode != 0:
            verdict = "the X server refuses clients: " + (probe.stderr.strip() or "xdpyinfo fails")
        elif not os.path.exists(socket):
            verdict = "the X server takes clients, but its socket %s is gone" % socket
        else:
            verdict = "the X server takes clients: the client timed out or failed by itself"
        return "Xvfb (pid %d) on %s: %s\nXvfb said: %s" % (self.process.pid, self.display,
                                                          verdict, self.said())

    def said(self):
        """What the server wrote, but the lines of the displays it found taken on its way to a
        free one."""
        self.log.seek(0)
        lines = [line for line in self.log.read().splitlines()
                 if line.strip() and not line.startswith(PROBING)]
        return "\n".join(lines) or "(nothing)"

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE_S)
        self.log.close()


# -- the launcher in a real xterm on the server

TOOLS = ("Xvfb", "xterm", "xdotool", "xwd", "xwininfo", "xdpyinfo", "objcopy")
# Between the X events of one gesture (press, each step of a drag, release), so that the
# launcher's polls see each of them.
EVENT_PAUSE_S = 0.05
# Longer than the menu's double-click time (10 clock ticks, 0.55 s): two clicks this far apart
# are two clicks.
CLICK_GAP_S = 0.8

# 0-based cells of the screens. The drive list: drives A to C on rows 5 to 7, the names from
# column 35, the bar's end in column 42, the marks in column 44. The directory list: items on rows
# 5 to 22, marks in column 72, the scroll bar in column 74 (arrows on rows 5 and 22, the track
# between).
DRIVE_ROWS = range(5, 8)
DRIVE_NAME_COL = 35
DRIVE_BAR_COL = 42
DRIVE_MARK_COL = 44
LIST_ROWS = range(5, 23)
LIST_NAME_COL = 20
LIST_MARK_COL = 72
SCROLL_COL = 74
TRACK_ROWS = range(6, 22)


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


def run(argv, display):
    result = subprocess.run(argv, capture_output=True, timeout=DEADLINE_S,
                            env=dict(os.environ, DISPLAY=display))
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (" ".join(argv), result.stderr.decode()))
    return result.stdout


class Screenshot:
    """One xwd image of the xterm window, cut into the cells of its 80 x 25 grid."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, bits_per_pixel, bytes_per_line = header[0], header[11], header[12]
        if header[2] != 2 or bits_per_pixel not in (24, 32):
            raise AssertionError("xwd gave an image of a kind this test does not read")
        self.width, self.height = header[4], header[5]
        self.little_endian = header[7] == 0
        colours = header[19]
        self.pixels = data[header_size + 12 * colours:]
        self.bytes_per_pixel = bits_per_pixel // 8
        self.bytes_per_line = bytes_per_line
        # The image holds the window's border too, as wide on every side.
        self.cell_w, self.cell_h = self.width // 80, self.height // 25
        self.border_x = (self.width % 80) // 2
        self.border_y = (self.height % 25) // 2

    def pixel(self, x, y):
        at = y * self.bytes_per_line + x * self.bytes_per_pixel
        raw = self.pixels[at:at + self.bytes_per_pixel]
        return int.from_bytes(raw, "little" if self.little_endian else "big") & 0xFFFFFF

    def cell(self, row, col):
        """The cell's pixels, row by row."""
        left = self.border_x + col * self.cell_w
        top = self.border_y + row * self.cell_h
        return tuple(self.pixel(left + x, top + y)
                     for y in range(self.cell_h) for x in range(self.cell_w))

    def background(self, row, col):
        return collections.Counter(self.cell(row, col)).most_common(1)[0][0]

    def has_glyph(self, row, col):
        return len(set(self.cell(row, col))) > 1

    def odd_one(self, cells):
        """The one of `cells` ((row, col) pairs) that looks different from all the others, or
        None."""
        looks = collections.Counter(self.cell(r, c) for r, c in cells)
        odd = [(r, c) for r, c in cells if looks[self.cell(r, c)] == 1]
        return odd[0] if len(odd) == 1 and len(looks) == 2 else None


class XtermSession:
    """The launcher in an xterm of 80 x 25 cells."""

    def __init__(self, display, binary, cwd, drives):
        self.start(display, binary, cwd, "tova-xterm-%d" % os.getpid(),
                   {"DISPLAY": display, "PATH": "/usr/bin:/bin", "HOME": cwd, "LANG": "C.UTF-8",
                    "TOVA_DRIVES": drives})

    def start(self, display, binary, cwd, name, env):
        """The xterm named `name`, running `binary` in `cwd` with `env`, shown."""
        self.display = display
        self.binary = binary
        self.pid = None
        self.read_when_sent = None
        self.name = name
        self.process = subprocess.Popen(
            ["xterm", "-name", self.name, "-geometry", "80x25+0+0", "-b", "0", "-fa", "Monospace",
             "-fs", "10", "-tn", "xterm-256color", "-e", binary],
            cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            start_new_session=True)
        self.window = self.wait_until(self.find_window, "the xterm window")
        info = self.wait_until(self.viewable, "the xterm window shown")
        size = dict(line.strip().split(": ", 1) for line in info.splitlines()
                    if line.strip().startswith(("Width:", "Height:")))
        # The inside of the window, which pointer positions count from, is the grid.
        self.cell_w = int(size["Width"]) // 80
        self.cell_h = int(size["Height"]) // 25

    def find_window(self):
        if self.process.poll() is not None:
            raise AssertionError("xterm ended (status %d): %s" % (
                self.process.returncode, self.process.stderr.read().decode().strip()))
        result = subprocess.run(["xdotool", "search", "--classname", self.name],
                                capture_output=True, text=True,
                                env=dict(os.environ, DISPLAY=self.display))
        windows = result.stdout.split()
        return windows[0] if windows else None

    def viewable(self):
        info = run(["xwininfo", "-id", self.window], self.display).decode()
        return info if "IsViewable" in info else None

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=DEADLINE_S)
        self.process.stderr.close()

    def wait_until(self, probe, what):
        """Polls `probe()` until it gives something true, and returns that."""
        return poll_until(probe, what, DEADLINE_S)

    def wait_for(self, condition, what):
        """Polls screenshots until `condition(shot)` is true; returns the screenshot."""
        def probe():
            shot = self.screenshot()
            return shot if condition(shot) else None
        return self.wait_until(probe, what)

    def screenshot(self):
        data = run(["xwd", "-silent", "-id", self.window], self.display)
        return Screenshot(data)

    def xdotool(self, *args):
        run(["xdotool", *args], self.display)

    def point(self, row, col):
        """Moves the pointer onto the middle of a cell (0-based)."""
        self.xdotool("mousemove", "--window", self.window,
                     str(col * self.cell_w + self.cell_w // 2),
                     str(row * self.cell_h + self.cell_h // 2))

    def open_drive_list(self):
        """F4 once the parameter screen shows: the window's inside (row 15) blue, the empty row 25
        black. Returns the colour of the window's inside, once the drive list shows."""
        shot = self.wait_for(lambda s: not s.has_glyph(15, 40) and not s.has_glyph(24, 40)
                             and s.background(15, 40) != s.background(24, 40),
                             "the parameter screen")
        self.key("F4")
        self.wait_for(lambda s: all(s.has_glyph(r, DRIVE_NAME_COL) for r in DRIVE_ROWS),
                      "the drive list")
        return shot.background(15, 40)

    def key(self, name):
        """Presses a key once the launcher waits for one: its key waits drop keys typed ahead."""
        if self.pid is None:
            # Found once: F6 renames a new copy over the executable the process runs.
            self.pid = self.wait_until(lambda: process_running(self.binary, self.process.pid),
                                       "the launcher to start")
        wait_for_key_wait(self.pid, self.read_when_sent, DEADLINE_S)
        self.read_when_sent = bytes_read(self.pid)
        # Without a window manager the keyboard goes to the window under the pointer.
        self.point(12, 40)
        self.xdotool("key", name)

    def click(self, row, col, button=1, repeat=1):
        self.point(row, col)
        self.xdotool("click", "--repeat", str(repeat), "--delay", "60", str(button))

    def drag(self, col, from_row, to_row):
        self.point(from_row, col)
        time.sleep(EVENT_PAUSE_S)
        self.xdotool("mousedown", "1")
        step = 1 if to_row >= from_row else -1
        for row in range(from_row + step, to_row + step, step):
            time.sleep(EVENT_PAUSE_S)
            self.point(row, col)
        time.sleep(EVENT_PAUSE_S)
        self.xdotool("mouseup", "1")


def highlighted(shot, rows, col):
    """The row whose blank cell in `col` has a background unlike the other rows', or None."""
    backgrounds = collections.Counter(shot.background(r, col) for r in rows)
    if len(backgrounds) != 2:
        return None
    rare = [r for r in rows if backgrounds[shot.background(r, col)] == 1]
    return rare[0] if len(rare) == 1 else None


def marked(shot, rows, col):
    return [r for r in rows if shot.has_glyph(r, col)]
