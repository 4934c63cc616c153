"""A right click held as a person holds it in a real xterm (X pointer events on a private Xvfb):
on the drive list it ends the list, and the directory list that opens while the button is still
down stays open, so the next double click marks a directory there.

Skipped when Xvfb, xterm, xdotool, xwd, xwininfo, xdpyinfo or objcopy is missing.
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from x_server import (CLICK_GAP_S, DRIVE_MARK_COL, DRIVE_NAME_COL, DRIVE_ROWS,  # noqa: E402
                      LIST_MARK_COL, LIST_NAME_COL, TOOLS, XServer, XtermSession, marked,
                      missing_tools)

BINARY = None
# How long a person holds a click.
HOLD_S = 0.15
# The directory list of C: holds the root and these, on rows 5 to 8 (0-based), with no scroll bar.
DIRECTORY_NAMES = ("ALPHA", "BRAVO", "CHARLIE")
LIST_ROWS = range(5, 5 + 1 + len(DIRECTORY_NAMES))
DRIVE_C_ROW = 7


@unittest.skipIf(missing_tools(), "needs %s; missing: %s" % (", ".join(TOOLS),
                                                             ", ".join(missing_tools())))
class XtermHeldRightClickTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tova-xterm-hold-")
        self.binary = shutil.copy2(BINARY, os.path.join(self.dir, "tova"))
        for name in DIRECTORY_NAMES:
            os.mkdir(os.path.join(self.dir, name))
        self.x = XServer()
        self.addCleanup(self.x.close)
        self.xterm = XtermSession(self.x.display, self.binary, self.dir, "C=%s" % self.dir)
        self.addCleanup(self.xterm.close)
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_the_directory_list_outlives_the_held_click_that_ended_the_drive_list(self):
        xterm = self.xterm
        window_inside = xterm.open_drive_list()
        xterm.click(DRIVE_C_ROW, DRIVE_NAME_COL + 2, repeat=2)
        xterm.wait_for(lambda s: marked(s, DRIVE_ROWS, DRIVE_MARK_COL) == [DRIVE_C_ROW],
                       "Drive C marked")
        time.sleep(CLICK_GAP_S)

        # Held down until the directory list is on the screen and for a person's hold at least.
        pressed = time.monotonic()
        xterm.xdotool("mousedown", "3")
        xterm.wait_for(lambda s: all(s.has_glyph(r, 6) for r in LIST_ROWS),
                       "the directory list, opened with the right button down")
        time.sleep(max(0.0, pressed + HOLD_S - time.monotonic()))
        xterm.xdotool("mouseup", "3")

        time.sleep(CLICK_GAP_S)
        target = LIST_ROWS[2]
        xterm.click(target, LIST_NAME_COL, repeat=2)
        xterm.wait_for(lambda s: marked(s, LIST_ROWS, LIST_MARK_COL) == [target],
                       "a directory marked (the list ended at once if it never is)")
        xterm.click(target, LIST_NAME_COL, button=3)
        xterm.wait_for(lambda s: s.background(15, 40) == window_inside, "the parameter screen")
        xterm.key("F10")
        xterm.wait_until(lambda: xterm.process.poll() is not None, "the launcher to end")


if __name__ == "__main__":
    case_runner.main(["BINARY"])
