"""F4 over a drive whose names are terminal controls, broken text, loops of links and a tree
deeper than DOS: the list shows only what DOS could address, nothing reaches the terminal as a
control (the window title and the terminal's modes stay as they were), and the launcher goes on
answering keys.

Run: python3 hostile_disks_test.py path/to/tova
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import DIRECTORY_PROMPT, QB_TITLE, open_drive_list  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
DEADLINE_S = 30.0
MARK = "\u221a"

# Names that would change the terminal if they reached it as they are: titles, the alternate
# screen, mouse reporting, a full reset, a request for a reply typed back as input, the line
# drawing character set, shift-out, the bell; and names that are not text or not ASCII.
HOSTILE = [
    b"\x1b]2;OWNED\x07", b"\x1b]0;OWNED\x07", b"\x1b[?1049l", b"\x1b[?1000h", b"\x1bc",
    b"\x1b[6n", b"\x1b(0", b"\x0e", b"\x07", b"\x9b2J", b"\xff\xfe", b"\xe2\x80\xae",
    b"CAF\xc3\xa9", b"A\x1bB",
]
DEEP = ["AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF", "GGGGGGGG",
        "HHHHHHHH", "IIIIIIII"]


def listed(rows, border_col, text_col, width):
    """The entries of the list whose frame's left border is at 0-based column `border_col`."""
    entries = []
    for row in rows[5:]:
        if row[border_col] != "\u2551":
            break
        entries.append(row[text_col:text_col + width].rstrip())
    return entries


class HostileDisksTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-hostile-")
        self.home = os.path.join(self.base, "c", "TOVA")
        data = os.path.join(self.base, "d")
        games = os.path.join(data, "GAMES")
        os.makedirs(self.home)
        os.makedirs(games)
        base = os.fsencode(data)
        for name in HOSTILE:
            os.makedirs(os.path.join(base, name, b"INSIDE"))
            open(os.path.join(os.fsencode(games), name + b".BAS"), "w").close()
        open(os.path.join(games, "GOOD.BAS"), "w").close()
        os.symlink("GOOD.BAS", os.path.join(games, "LINKED.BAS"))
        os.symlink("RING.BAS", os.path.join(games, "RING.BAS"))
        os.symlink(".", os.path.join(data, "LOOP"))
        os.symlink("/", os.path.join(data, "UP"))
        os.makedirs(os.path.join(data, "DEEP", *DEEP))
        self.binary = copy_binary(BINARY, self.home, "tova")
        self.tmux = TmuxSession([self.binary], cwd=self.home,
                                drives="C=%s;D=%s" % (os.path.join(self.base, "c"), data))

    def tearDown(self):
        self.tmux.teardown()
        shutil.rmtree(self.base, ignore_errors=True)

    def assert_terminal_untouched(self, title, flags):
        self.assertEqual(self.tmux.display("#{pane_title}"), title, "the window title")
        self.assertEqual(self.tmux.flags(), flags, "the terminal's modes")
        self.assertNotIn("OWNED", self.tmux.screen_text())

    def test_f4_lists_only_what_dos_could_address(self):
        tmux = self.tmux
        tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21], DEADLINE_S)
        title = tmux.display("#{pane_title}")
        flags = tmux.flags()

        open_drive_list(tmux, DEADLINE_S)
        tmux.send_keys("Home", "Down", "Down", "Down", "Space")
        tmux.wait_for(lambda r: r[8][44] == MARK, DEADLINE_S)
        tmux.send_keys("Escape")
        rows = tmux.wait_for(lambda r: DIRECTORY_PROMPT in r[1], DEADLINE_S)
        entries = listed(rows, 4, 6, 64)
        deep = ["\\DEEP"]
        for name in DEEP:
            if len(deep[-1]) + 1 + len(name) <= 64:
                deep.append(deep[-1] + "\\" + name)
        self.assertEqual(sorted(entries), sorted(["\\", "\\GAMES"] + deep))
        self.assert_terminal_untouched(title, flags)

        target = entries.index("\\GAMES")
        tmux.send_keys("Home", *(["Down"] * target), "Space")
        tmux.wait_for(lambda r: r[5 + target][72] == MARK, DEADLINE_S)
        tmux.send_keys("Escape")
        tmux.wait_for(lambda r: DIRECTORY_PROMPT not in r[1] and any(
            "Program Directory" in row and "D:\\GAMES" in row for row in r), DEADLINE_S)

        self.assert_terminal_untouched(title, flags)

        # Still answering keys: the About panel opens and closes.
        tmux.send_when_waiting("F1")
        tmux.wait_for(r"Tova Task Launch Desk", DEADLINE_S)
        tmux.send_when_waiting("F10")
        tmux.wait_for(lambda r: "Tova Task Launch Desk" not in "\n".join(r) and QB_TITLE in r[1],
                      DEADLINE_S)
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)
        self.assertEqual(tmux.display("#{pane_title}"), title)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
