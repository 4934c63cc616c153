"""The mouse of a real xterm in a DOS program run in it: the launcher in an 80 x 25 xterm on a
private Xvfb, F7 runs a program that reads INT 33h, and X pointer events (xdotool) on the xterm
press and release the buttons in its corners and middle and drag; the program's record says the
cells the driver gave. The xterm's reports take the whole road: xterm's own encoding, TOVA's
reading of it, XTEST on TOVA's own private Xvfb, DOSBox's mouse.

Skipped when Xvfb, xterm, xdotool, xwd, xwininfo, xdpyinfo or objcopy is missing.

    dosbox_xterm_mouse_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_input_programs import DosXterm, InputProgram, wait_for_mouse  # noqa: E402
from x_server import EVENT_PAUSE_S, TOOLS, XServer, missing_tools  # noqa: E402

BINARY = None
PROGRAMS = None

# 0-based cells: the corners and the middle.
CELLS = [(0, 0), (0, 79), (24, 0), (24, 79), (12, 40)]


@unittest.skipIf(missing_tools(), "needs %s; missing: %s" % (", ".join(TOOLS),
                                                             ", ".join(missing_tools())))
class DosboxXtermMouseTest(unittest.TestCase):
    def test_the_xterms_mouse_reaches_an_int_33h_reader_in_the_cell_under_the_pointer(self):
        launch = InputProgram(BINARY, PROGRAMS, "MOUSEQB.EXE")
        self.addCleanup(launch.cleanup)
        x = XServer()
        self.addCleanup(x.close)
        xterm = DosXterm(x.display, launch)
        self.addCleanup(xterm.close)
        xterm.key("F7")
        xterm.wait_until(lambda: launch.mouse_lines(), "the mouse reader to run")
        last = -1
        for row, col in CELLS:
            xterm.press(row, col)
            last = wait_for_mouse(launch, xterm, (1, col, row), last, "a press")
            xterm.release(row, col)
            last = wait_for_mouse(launch, xterm, (0, col, row), last, "its release")
        xterm.press(4, 10, button=3)
        last = wait_for_mouse(launch, xterm, (2, 10, 4), last, "the right button")
        xterm.release(4, 10, button=3)
        last = wait_for_mouse(launch, xterm, (0, 10, 4), last, "its release")
        xterm.press(3, 5)
        last = wait_for_mouse(launch, xterm, (1, 5, 3), last, "the drag's press")
        for row in range(4, 9):
            time.sleep(EVENT_PAUSE_S)
            xterm.point(row, 5 + row)
        last = wait_for_mouse(launch, xterm, (1, 13, 8), last, "the drag")
        xterm.release(8, 13)
        wait_for_mouse(launch, xterm, (0, 13, 8), last, "the drag's end")


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
