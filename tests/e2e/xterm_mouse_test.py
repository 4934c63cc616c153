"""The pickers under a real xterm's mouse: the launcher runs in an 80 x 25 xterm on a private Xvfb,
and X pointer events (xdotool) click, double-click, drag over the items, drag the scroll bar's
thumb and press the right button. What the screen shows is read from the window's pixels (xwd):
which row the highlight bar is on, which rows carry a mark, where the thumb stands. The directory
that the mouse picked is read back from the settings that F6 saved into the executable.

Skipped when Xvfb, xterm, xdotool, xwd, xwininfo, xdpyinfo or objcopy is missing.

Run: python3 xterm_mouse_test.py path/to/tova
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from x_server import (CLICK_GAP_S, DEADLINE_S, DRIVE_BAR_COL, DRIVE_MARK_COL,  # noqa: E402
                      DRIVE_NAME_COL, DRIVE_ROWS, LIST_MARK_COL, LIST_NAME_COL, LIST_ROWS,
                      SCROLL_COL, TOOLS, TRACK_ROWS, XServer, XtermSession, highlighted, marked,
                      missing_tools)

BINARY = None
# Offset of the program directory in the settings record.
PROGRAM_DIR = slice(146, 210)
DIRECTORIES = 30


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
