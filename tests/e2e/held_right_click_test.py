"""A right click held as a person holds it, on the drive list of F4: it ends the drive list, and
the directory list that opens while the button is still down stays, so a directory can then be
picked by mouse.
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (DIRECTORY_PROMPT, launcher_on_two_drives,  # noqa: E402
                              open_drive_list)

BINARY = None
DEADLINE_S = 30.0
# How long a person holds a click.
HOLD_S = 0.15
MARK = "\u221a"
# The directory list's entries begin on screen row 6; their marks are in column 73.
FIRST_ENTRY_ROW, MARK_COL = 6, 73
RIGHT, LEFT = 2, 0


class HeldRightClickTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-right-click-")
        self.tmux = launcher_on_two_drives(BINARY, self.base, ("GAMES", "TOOLS"))

    def tearDown(self):
        self.tmux.teardown()
        shutil.rmtree(self.base, ignore_errors=True)

    def test_the_directory_list_outlives_the_click_that_ended_the_drive_list(self):
        tmux = self.tmux
        open_drive_list(tmux, DEADLINE_S)
        tmux.send_keys("Home", "Down", "Down", "Down", "Space")
        tmux.wait_for(lambda r: r[8][44] == MARK, DEADLINE_S)

        # Pressed on the drive list; released once the directory list is on the screen, so that
        # the list opened with the button down, and not before a person's hold.
        pressed = time.monotonic()
        tmux.send_mouse(RIGHT, 38, 9)
        tmux.wait_for(lambda r: DIRECTORY_PROMPT in r[1], DEADLINE_S)
        time.sleep(max(0.0, pressed + HOLD_S - time.monotonic()))
        tmux.send_mouse(RIGHT, 38, 9, release=True)

        # The list is still there and takes the mouse: a double click marks an entry.
        rows = tmux.wait_for(lambda r: DIRECTORY_PROMPT in r[1] and "\\TOOLS" in "\n".join(r),
                             DEADLINE_S)
        listed = [rows[FIRST_ENTRY_ROW - 1 + i][6:70].rstrip() for i in range(3)]
        row = FIRST_ENTRY_ROW + listed.index("\\TOOLS")
        for release in (False, True, False, True):
            tmux.send_mouse(LEFT, 12, row, release)
        tmux.wait_until(lambda: tmux.capture()[row - 1][MARK_COL - 1] == MARK, DEADLINE_S,
                        "the directory list to mark \\TOOLS (it ended at once if it never does)")
        tmux.send_keys("Escape")
        tmux.wait_for(lambda r: DIRECTORY_PROMPT not in r[1] and any(
            "Program Directory" in line and "D:\\TOOLS" in line for line in r), DEADLINE_S)
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
