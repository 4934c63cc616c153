"""The keys, pastes, mouse and Ctrl-Break of TOVA's terminal in a DOS program run there, in both
ways of giving keys: XTEST on a private Xvfb, and the BIOS keyboard buffer when there is no
Xvfb. Bursts of keys and a long paste reach a program that reads INT 16h whole and in order.

    dosbox_input_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_input_programs import (WAYS, InputProgram, keys_read, paste,  # noqa: E402
                                paste_text)
from dos_sessions import quit_tova, run_qb, wait_reporting  # noqa: E402
from launcher_screens import wait_for_qb_screen  # noqa: E402

BINARY = None
PROGRAMS = None

# How long a key left held would take to repeat in DOSBox (its keyboard's typematic delay is
# 500 ms), with a margin: the count must stay put this long.
STUCK_KEY_S = 0.8
DOWN = 0x50E0
PASTE = paste_text(2000)
# Bursts typed at once, and the keys each gives: characters (a key word is looked at only for
# its character) or whole key words (INT 16h AH=10h).
BURSTS = [
    ("repeated letters", lambda tmux: tmux.send_literal("aabbccdd"), "aabbccdd"),
    ("a sentence", lambda tmux: tmux.send_literal("Hello, World! 123"), "Hello, World! 123"),
    ("20 Downs", lambda tmux: tmux.send_keys(*["Down"] * 20), [DOWN] * 20),
    ("a 2,000-character paste", lambda tmux: paste(tmux, PASTE), PASTE),
]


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


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
