"""The keys, pastes, mouse and Ctrl-Break of TOVA's terminal in a DOS program run there, in both
ways of giving keys: XTEST on a private Xvfb, and the BIOS keyboard buffer when there is no
Xvfb. Bursts of keys and a long paste reach a program that reads INT 16h whole and in order; a
program spinning without I/O is stopped by Ctrl-Break through INT 1Bh; the terminal's mouse
reaches a program that reads INT 33h in the cell under the pointer, with the terminal's mouse
modes set for the run and put back after it.

    dosbox_input_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_input_programs import (BIOS, WAYS, XTEST, InputProgram, keys_read,  # noqa: E402
                                mouse_flags, paste, paste_text, wait_for_dosbox_window,
                                wait_for_mouse)
from dos_sessions import quit_tova, run_qb, wait_reporting  # noqa: E402
from launcher_screens import wait_for_qb_screen  # noqa: E402

BINARY = None
PROGRAMS = None

# How long a key left held would take to repeat in DOSBox (its keyboard's typematic delay is
# 500 ms), with a margin: the count must stay put this long.
STUCK_KEY_S = 0.8
DOWN = 0x50E0
ALT_ESC = 0x0100
PASTE = paste_text(2000)
# Bursts typed at once, and the keys each gives: characters (a key word is looked at only for
# its character) or whole key words (INT 16h AH=10h).
BURSTS = [
    ("repeated letters", lambda tmux: tmux.send_literal("aabbccdd"), "aabbccdd"),
    ("a sentence", lambda tmux: tmux.send_literal("Hello, World! 123"), "Hello, World! 123"),
    ("20 Downs", lambda tmux: tmux.send_keys(*["Down"] * 20), [DOWN] * 20),
    ("a 2,000-character paste", lambda tmux: paste(tmux, PASTE), PASTE),
    ("Alt-Esc", lambda tmux: tmux.send_keys("M-Escape"), [ALT_ESC]),
]


# Presses and releases of the left button, at 1-based cells of the pane: the corners and the
# middle.
CLICKS = [(1, 1), (80, 1), (1, 25), (80, 25), (40, 13)]
LEFT, RIGHT, MOTION = 0, 2, 32


def expected_of(keys):
    if isinstance(keys, str):
        return [("char", ord(ch)) for ch in keys]
    return [("word", word) for word in keys]


def as_expected(words, expected):
    return [(kind, word & 0xFF if kind == "char" else word)
            for (kind, _), word in zip(expected, words)]


class DosboxInputTest(unittest.TestCase):
    def test_bursts_and_a_long_paste_reach_a_bios_reader_whole_in_both_ways(self):
        for way in WAYS:
            launch = InputProgram(BINARY, PROGRAMS, "KEYLOGQB.EXE", way)
            self.addCleanup(launch.cleanup)
            with launch.way_session() as tmux:
                run_qb(tmux)
                wait_reporting(tmux, lambda: keys_read(tmux) == 0, "the key log to run")
                expected = []
                for name, send, keys in BURSTS:
                    send(tmux)
                    expected += expected_of(keys)
                    wait_reporting(tmux, lambda: keys_read(tmux) >= len(expected),
                                   "%s (%s)" % (name, way))
                # Nothing more comes: no key was left held down to repeat.
                deadline = time.monotonic() + STUCK_KEY_S
                while time.monotonic() < deadline:
                    self.assertEqual(keys_read(tmux), len(expected), way)
                    time.sleep(0.05)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                words = launch.logged_keys()
                self.assertEqual(len(words), len(expected), way)
                got = as_expected(words, expected)
                for at, (want, have) in enumerate(zip(expected, got)):
                    self.assertEqual(want, have, (way, at, words[max(0, at - 5):at + 5]))
                quit_tova(tmux)

    def test_a_keyboard_layout_in_the_users_configuration_leaves_typed_text_as_typed(self):
        # The terminal sends what the user's own keyboard layout made of the keys; DOSBox's
        # German layout would make the keys of a US keyboard that type it into other characters
        # (z and y swapped, "-" into "\u00df", ...).
        typed = 'zy-/;:"()='
        for way in WAYS:
            launch = InputProgram(BINARY, PROGRAMS, "KEYLOGQB.EXE", way)
            self.addCleanup(launch.cleanup)
            home = os.path.join(launch.base, "home")
            os.makedirs(os.path.join(home, ".dosbox"))
            with open(os.path.join(home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
                f.write("[dos]\nkeyboardlayout=gr\n")
            with launch.way_session(env={"HOME": home}) as tmux:
                run_qb(tmux)
                wait_reporting(tmux, lambda: keys_read(tmux) == 0, "the key log to run")
                tmux.send_literal(typed)
                wait_reporting(tmux, lambda: keys_read(tmux) >= len(typed), "the keys (%s)" % way)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                self.assertEqual("".join(chr(word & 0xFF) for word in launch.logged_keys()),
                                 typed, way)
                quit_tova(tmux)

    def test_ctrl_break_stops_a_program_spinning_without_io_in_both_ways(self):
        for way in WAYS:
            launch = InputProgram(BINARY, PROGRAMS, "SPINQB.EXE", way)
            self.addCleanup(launch.cleanup)
            with launch.way_session() as tmux:
                run_qb(tmux)
                wait_reporting(tmux, lambda: "TOVA SPINNING" in tmux.screen_text(),
                               "the program to spin (%s)" % way)
                tmux.send_keys("C-\\")
                wait_reporting(tmux, lambda: os.path.exists(launch.file("BREAK.TXT")),
                               "INT 1Bh (%s)" % way)
                wait_for_qb_screen(tmux)
                quit_tova(tmux)

    def test_the_mouse_reaches_an_int_33h_reader_in_the_cell_under_the_pointer(self):
        launch = InputProgram(BINARY, PROGRAMS, "MOUSEQB.EXE", XTEST)
        self.addCleanup(launch.cleanup)
        with launch.way_session() as tmux:
            wait_for_qb_screen(tmux)
            launcher_modes = mouse_flags(tmux)
            run_qb(tmux)
            wait_reporting(tmux, lambda: "TOVA MOUSE" in tmux.screen_text(), "the reader")
            # Every motion reported, in SGR form, for the run.
            self.assertEqual(mouse_flags(tmux)[2:], "11")
            last = -1
            for col, row in CLICKS:
                tmux.send_mouse(LEFT, col, row)
                last = wait_for_mouse(launch, tmux, (1, col - 1, row - 1), last,
                                      "a press at %d,%d" % (col, row))
                tmux.send_mouse(LEFT, col, row, release=True)
                last = wait_for_mouse(launch, tmux, (0, col - 1, row - 1), last, "its release")
            # The right button, pressed and released in one write.
            tmux.send_literal(tmux.mouse_report(RIGHT, 10, 5) +
                              tmux.mouse_report(RIGHT, 10, 5, release=True))
            last = wait_for_mouse(launch, tmux, (2, 9, 4), last, "the right button")
            last = wait_for_mouse(launch, tmux, (0, 9, 4), last, "its release")
            # A drag: pressed, moved with the button held, released where it went.
            tmux.send_mouse(LEFT, 5, 3)
            last = wait_for_mouse(launch, tmux, (1, 4, 2), last, "the drag's press")
            for col, row in ((12, 6), (30, 10)):
                tmux.send_mouse(LEFT + MOTION, col, row)
                last = wait_for_mouse(launch, tmux, (1, col - 1, row - 1), last, "the drag")
            tmux.send_mouse(LEFT, 30, 10, release=True)
            last = wait_for_mouse(launch, tmux, (0, 29, 9), last, "the drag's end")
            # Motion with no button held.
            tmux.send_mouse(3 + MOTION, 60, 20)
            wait_for_mouse(launch, tmux, (0, 59, 19), last, "motion alone")
            tmux.send_keys("Escape")
            wait_for_qb_screen(tmux)
            self.assertEqual(mouse_flags(tmux), launcher_modes)
            quit_tova(tmux)

    def test_the_mouse_in_a_graphics_mode_lands_in_the_cell_of_the_picture(self):
        # 640 x 480 in 16 colours: the driver's 640 x 480 over the picture's 80 x 25 cells.
        launch = InputProgram(BINARY, PROGRAMS, "MOUSE12QB.EXE", XTEST)
        self.addCleanup(launch.cleanup)
        with launch.way_session() as tmux:
            run_qb(tmux)
            wait_reporting(tmux, lambda: launch.mouse_lines(), "the reader")
            # DOSBox sizes its window for the mode some 50 ms (its own time) after the switch.
            wait_for_dosbox_window(tmux, 640, 480)
            last = -1
            for col, row in CLICKS:
                tmux.send_mouse(LEFT, col, row)
                last = wait_for_mouse(launch, tmux, (1, col - 1, row - 1), last,
                                      "a press at %d,%d" % (col, row), height=480)
                tmux.send_mouse(LEFT, col, row, release=True)
                last = wait_for_mouse(launch, tmux, (0, col - 1, row - 1), last, "its release",
                                      height=480)
            tmux.send_keys("Escape")
            wait_for_qb_screen(tmux)
            quit_tova(tmux)

    def test_without_xvfb_the_start_says_there_is_no_mouse(self):
        launch = InputProgram(BINARY, PROGRAMS, "MOUSEQB.EXE", BIOS)
        self.addCleanup(launch.cleanup)
        with launch.way_session() as tmux:
            run_qb(tmux)
            tmux.wait_for(lambda rows: rows[0].startswith("Starting ") and
                          rows[1].startswith("There is no Xvfb: the DOS program gets no mouse."))
            wait_reporting(tmux, lambda: "TOVA MOUSE" in tmux.screen_text(), "the reader")
            tmux.send_keys("Escape")
            wait_for_qb_screen(tmux)
            quit_tova(tmux)


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
