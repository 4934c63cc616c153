"""The pickers under a real xterm's mouse: the launcher runs in an 80 x 25 xterm on a private Xvfb,
and X pointer events (xdotool) click, double-click, drag over the items, drag the scroll bar's
thumb and press the right button. What the screen shows is read from the window's pixels (xwd):
which row the highlight bar is on, which rows carry a mark, where the thumb stands. The directory
that the mouse picked is read back from the settings that F6 saved into the executable.

Skipped when Xvfb, xterm, xdotool, xwd, xwininfo, xdpyinfo or objcopy is missing.

Run: python3 xterm_mouse_test.py path/to/tova
"""

import collections
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from tmux_session import bytes_read, process_running, wait_for_key_wait  # noqa: E402
from x_server import XServer, poll_until  # noqa: E402

BINARY = None
TOOLS = ("Xvfb", "xterm", "xdotool", "xwd", "xwininfo", "xdpyinfo", "objcopy")
DEADLINE_S = 30.0
# Between the X events of one gesture (press, each step of a drag, release), so that the
# launcher's polls see each of them.
EVENT_PAUSE_S = 0.05
# Longer than the menu's double-click time (10 clock ticks, 0.55 s): two clicks this far apart
# are two clicks.
CLICK_GAP_S = 0.8
# Offset of the program directory in the settings record.
PROGRAM_DIR = slice(146, 210)
DIRECTORIES = 30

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
        self.display = display
        self.binary = binary
        self.pid = None
        self.read_when_sent = None
        self.name = "tova-xterm-%d" % os.getpid()
        env = {"DISPLAY": display, "PATH": "/usr/bin:/bin", "HOME": cwd, "LANG": "C.UTF-8",
               "TOVA_DRIVES": drives}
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


@unittest.skipIf(missing_tools(), "needs %s; missing: %s" % (", ".join(TOOLS),
                                                             ", ".join(missing_tools())))
class XtermMouseTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tova-xterm-")
        self.binary = shutil.copy2(BINARY, os.path.join(self.dir, "tova"))
        for n in range(DIRECTORIES):
            os.mkdir(os.path.join(self.dir, "DIR%02d" % n))
        self.x = XServer()
        self.addCleanup(self.x.close)
        try:
            self.xterm = XtermSession(self.x.display, self.binary, self.dir, "C=%s" % self.dir)
        except AssertionError as failure:
            raise AssertionError("%s\n%s" % (failure, self.x.state())) from None
        self.addCleanup(self.xterm.close)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def stored_program_directory(self):
        record = os.path.join(self.dir, "record")
        subprocess.run(["objcopy", "--dump-section", ".tova_settings=" + record, self.binary,
                        os.devnull], check=True, capture_output=True, timeout=DEADLINE_S)
        with open(record, "rb") as f:
            return f.read()[PROGRAM_DIR].decode("ascii").rstrip()

    def test_click_double_click_drags_and_the_right_button_pick_a_directory(self):
        xterm = self.xterm
        window_inside = xterm.open_drive_list()
        # A click on Drive C moves the highlight there; a double click marks it.
        xterm.click(7, DRIVE_NAME_COL + 2)
        xterm.wait_for(lambda s: highlighted(s, DRIVE_ROWS, DRIVE_BAR_COL) == 7,
                       "the highlight on Drive C")
        time.sleep(CLICK_GAP_S)
        xterm.click(7, DRIVE_NAME_COL + 2, repeat=2)
        xterm.wait_for(lambda s: marked(s, DRIVE_ROWS, DRIVE_MARK_COL) == [7], "Drive C marked")
        # The right button ends the list, as Esc does: the directory tree of C: is listed.
        xterm.click(7, DRIVE_NAME_COL + 2, button=3)
        shot = xterm.wait_for(lambda s: all(s.has_glyph(r, 6) for r in LIST_ROWS)
                              and s.has_glyph(5, SCROLL_COL) and s.has_glyph(22, SCROLL_COL),
                              "the directory list with its scroll bar")

        # The thumb dragged to the end of the track scrolls the list to its end.
        thumb = shot.odd_one([(r, SCROLL_COL) for r in TRACK_ROWS])
        self.assertIsNotNone(thumb, "no thumb on the track")
        xterm.drag(SCROLL_COL, thumb[0], TRACK_ROWS[-1])
        xterm.wait_for(lambda s: s.odd_one([(r, SCROLL_COL) for r in TRACK_ROWS])
                       == (TRACK_ROWS[-1], SCROLL_COL)
                       and highlighted(s, LIST_ROWS, LIST_NAME_COL) == LIST_ROWS[-1],
                       "the thumb at the end of the track and the last directory highlighted")

        # A drag over the items takes the highlight along; a double click marks the item.
        time.sleep(CLICK_GAP_S)
        xterm.drag(LIST_NAME_COL, 8, 13)
        xterm.wait_for(lambda s: highlighted(s, LIST_ROWS, LIST_NAME_COL) == 13,
                       "the highlight dragged to row 14")
        time.sleep(CLICK_GAP_S)
        xterm.click(13, LIST_NAME_COL, repeat=2)
        xterm.wait_for(lambda s: marked(s, LIST_ROWS, LIST_MARK_COL) == [13],
                       "the directory on row 14 marked")
        xterm.click(13, LIST_NAME_COL, button=3)
        xterm.wait_for(lambda s: s.background(15, 40) == window_inside, "the parameter screen")

        # Listed: the root, then the directories as the host lists them. Scrolled to the end,
        # row 14 of the screen shows the ninth of the last 18.
        listed = ["\\"] + ["\\" + name for name in os.listdir(self.dir)
                           if os.path.isdir(os.path.join(self.dir, name))]
        expected = "C:" + listed[len(listed) - len(LIST_ROWS) + (13 - LIST_ROWS[0])]
        xterm.key("F6")
        xterm.wait_until(lambda: self.stored_program_directory() != "", "the settings saved")
        self.assertEqual(self.stored_program_directory(), expected)

        xterm.key("F10")
        xterm.wait_until(lambda: xterm.process.poll() is not None, "the launcher to end")


if __name__ == "__main__":
    case_runner.main(["BINARY"])
