"""F4 as a user meets it: a drive picked from the drive list, a directory from the tree that was
read, and the directory on the parameter screen afterwards.

Run: python3 pickers_test.py path/to/tova
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (DIRECTORY_PROMPT, QB_TITLE, launcher_on_two_drives,  # noqa: E402
                              open_drive_list)

BINARY = None
DEADLINE_S = 30.0


class PickersTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-pickers-")
        self.tmux = launcher_on_two_drives(BINARY, self.base,
                                           ("GAMES", "TOOLS", os.path.join("GAMES", "SPACE")))

    def tearDown(self):
        self.tmux.teardown()
        shutil.rmtree(self.base, ignore_errors=True)

    def test_f4_stores_the_picked_drive_and_directory(self):
        tmux = self.tmux
        rows = open_drive_list(tmux, DEADLINE_S)
        self.assertEqual([rows[5 + d][35:42] for d in range(4)],
                         ["Drive A", "Drive B", "Drive C", "Drive D"])

        tmux.send_keys("Home", "Down", "Down", "Down", "Space")
        tmux.wait_for(lambda r: r[8][44] == "\u221a", DEADLINE_S)
        tmux.send_keys("Escape")
        rows = tmux.wait_for(lambda r: DIRECTORY_PROMPT in r[1], DEADLINE_S)
        listed = [rows[5 + i][6:70].rstrip() for i in range(4)]
        self.assertEqual(listed[0], "\\")
        self.assertEqual(sorted(listed), sorted(["\\", "\\GAMES", "\\GAMES\\SPACE", "\\TOOLS"]))
        self.assertEqual(listed.index("\\GAMES\\SPACE"), listed.index("\\GAMES") + 1)

        target = listed.index("\\GAMES\\SPACE")
        tmux.send_keys("Home", *(["Down"] * target), "Space")
        tmux.wait_for(lambda r: r[5 + target][72] == "\u221a", DEADLINE_S)
        tmux.send_keys("Escape")
        rows = tmux.wait_for(lambda r: DIRECTORY_PROMPT not in r[1] and any(
            "Program Directory" in row and "D:\\GAMES\\SPACE" in row for row in r), DEADLINE_S)
        self.assertIn(QB_TITLE, rows[1])

        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
