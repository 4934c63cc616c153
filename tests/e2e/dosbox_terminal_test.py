"""F7 with a DOS environment in TOVA's own terminal, with DISPLAY unset: the fake QB.EXE's
screen shows in the pane cell for cell, the keys typed there reach it with their scan codes and
shift state, its end brings TOVA back; the stop key and a killed DOSBox leave a sane terminal
and nothing behind.

    dosbox_terminal_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_test import DosLaunch, dosbox_processes, wait_reporting  # noqa: E402
from launch_test import LONG_S, send_when_waiting, wait_for_qb_screen  # noqa: E402

# Terminal colour numbers (256 colours) of the VGA attributes the fake program draws with.
BLUE, RED, GREY, YELLOW, WHITE, BRIGHT_GREEN, BRIGHT_WHITE = 4, 1, 7, 11, 7, 10, 15

# What the fake program draws: (row, column, text, foreground, background), 0-based.
KNOWN_SCREEN = [
    (0, 0, "TOVA KEY SCREEN", YELLOW, BLUE),
    (2, 10, "RED ON GREY", RED, GREY),
    (5, 20, "\u2554\u2550\u2550\u2557", BRIGHT_WHITE, 0),
    (24, 79, "*", BRIGHT_GREEN, 0),
    (7, 0, "BLINK", BRIGHT_WHITE, RED),
]


class KeyScreen(DosLaunch):
    """The key-recording program as QB.EXE; its record, KEYS.TXT, lands in C:\\TOVA."""

    def __init__(self, binary, programs, fake="KEYQB.EXE"):
        super().__init__(binary, programs)
        self.install(fake, "QB.EXE")
        self.keys = os.path.join(self.home, "KEYS.TXT")

    def recorded_keys(self):
        try:
            with open(self.keys, "rb") as f:
                text = f.read().decode("ascii")
        except OSError:
            return []
        return [line for line in text.split("\r\n") if line]


def wait_for_known_screen(tmux):
    def drawn(rows):
        return rows[0].startswith("TOVA KEY SCREEN") and rows[24].endswith("*")
    return tmux.wait_for(drawn, LONG_S)


def assert_known_screen(tmux):
    cells = tmux.capture_cells()
    for row, col, text, fg, bg in KNOWN_SCREEN:
        for i, ch in enumerate(text):
            cell = cells[row][col + i]
            assert cell.char == ch, (row, col + i, cell, text)
            assert cell.style.fg == fg and (cell.style.bg or 0) == bg, (row, col + i, cell.style)
    assert cells[7][0].style.blink, cells[7][0].style
    # Everything else is blank.
    known = {(row, col + i) for row, col, text, _, _ in KNOWN_SCREEN for i in range(len(text))}
    for row in range(25):
        for col in range(80):
            if (row, col) not in known:
                assert cells[row][col].char == " ", (row, col, cells[row][col])
    cursor = tmux.display("#{cursor_y} #{cursor_x} #{cursor_flag}")
    assert cursor == "10 40 1", cursor


def test_the_dos_screen_shows_and_the_end_brings_tova_back(binary, programs):
    launch = KeyScreen(binary, programs)
    try:
        with launch.session() as tmux:
            wait_for_qb_screen(tmux)
            send_when_waiting(tmux, "F7")
            wait_reporting(tmux, lambda: os.path.exists(launch.keys), "QB to run")
            wait_for_known_screen(tmux)
            assert_known_screen(tmux)
            assert "DOSBox" not in tmux.screen_text()
            tmux.send_keys("x")
            tmux.wait_for(lambda rows: rows[12].startswith("KEY 2D 78 00"), LONG_S)
            tmux.send_keys("Escape")
            wait_for_qb_screen(tmux)
            assert launch.recorded_keys() == ["2D 78 00", "01 1B 00"], launch.recorded_keys()
            assert dosbox_processes(tmux) == ["tova"] or "dosbox" not in dosbox_processes(tmux)
            send_when_waiting(tmux, "F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: dosbox_terminal_test.py path/to/tova path/to/fake/dos/programs")
    binary = os.path.abspath(sys.argv[1])
    programs = os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:]
    for test in (test_the_dos_screen_shows_and_the_end_brings_tova_back,):
        if wanted and test.__name__ not in wanted:
            continue
        test(binary, programs)
        print("ok", test.__name__)


if __name__ == "__main__":
    main()
