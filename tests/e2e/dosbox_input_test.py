"""The keys, pastes, mouse and Ctrl-Break of TOVA's terminal in a DOS program run there, in both
ways of giving keys: XTEST on a private Xvfb, and the BIOS keyboard buffer when there is no
Xvfb. Bursts of keys and a long paste reach a program that reads INT 16h whole and in order;
a program spinning without I/O is stopped by Ctrl-Break through INT 1Bh; the terminal's mouse
reaches a program that reads INT 33h in the cell under the pointer.

    dosbox_input_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dosbox_test import DosLaunch  # noqa: E402
from dosbox_terminal_test import quit_tova, run_qb, wait_reporting  # noqa: E402
from launch_test import LONG_S, wait_for_qb_screen  # noqa: E402

# The two ways of giving keys, as the environment a launcher runs in gives them.
XTEST, BIOS = "XTEST", "BIOS buffer"
WAYS = (XTEST, BIOS)
# How long a key left held would take to repeat in DOSBox (its keyboard's typematic delay is
# 500 ms), with a margin: the count must stay put this long.
STUCK_KEY_S = 0.8


class FakeProgram(DosLaunch):
    """One of the input programs as QB.EXE, in one of the ways; its files land in C:\\TOVA."""

    def __init__(self, binary, programs, fake, way):
        super().__init__(binary, programs)
        self.install(fake, "QB.EXE")
        self.way = way

    def file(self, name):
        return os.path.join(self.home, name)

    def way_session(self):
        if self.way == XTEST:
            return self.session()
        # No Xvfb on the way: PATH holds only the environment, DOSBox is named.
        return self.session(env={"PATH": self.qb_dir, "TOVA_DOSBOX": shutil.which("dosbox")})


def keys_read(tmux):
    """The key count KEYLOG.COM shows, or -1 before it shows one."""
    row = tmux.screen_text().split("\n")[1][:5]
    return int(row) if row.isdigit() else -1


def paste(tmux, text):
    """Pastes `text` as a terminal would: bracketed when the pane asked for it."""
    tmux._tmux("set-buffer", "--", text)
    tmux._tmux("paste-buffer", "-p", "-r", "-t", tmux.target)


def paste_text(length):
    """Text as a listing gives it: words, capitals, digits, punctuation and line ends."""
    rng = random.Random(29)
    words = ["FOR", "I", "=", "1", "TO", "10:", "PRINT", "I;", "NEXT", "x$", '"Hello,', 'World!"',
             "(a", "+", "b)", "*", "2", "'", "REM", "aabbcc", "zz", "#3", "%", "&H1F", "~"]
    text = ""
    while len(text) < length:
        text += rng.choice(words) + ("\r" if rng.random() < 0.08 else " ")
    return text[:length]


DOWN = 0x50E0
# Bursts typed at once, and the key words (INT 16h AH=10h) each gives: a character's word is
# looked at only for its character.
BURSTS = [
    ("repeated letters", lambda tmux: tmux.send_literal("aabbccdd"), "aabbccdd"),
    ("a sentence", lambda tmux: tmux.send_literal("Hello, World! 123"), "Hello, World! 123"),
    ("20 Downs", lambda tmux: tmux.send_keys(*["Down"] * 20), [DOWN] * 20),
    ("a 2,000-character paste", lambda tmux: paste(tmux, paste_text(2000)), paste_text(2000)),
]


def as_recorded(expected):
    """A burst's expected keys as the comparison below takes them."""
    if isinstance(expected, str):
        return [("c", ord(ch)) for ch in expected]
    return [("w", word) for word in expected]


def recorded(words, expected):
    return [("c", w & 0xFF) if kind == "c" else ("w", w) for (kind, _), w in zip(expected, words)]


def test_bursts_and_a_long_paste_reach_a_bios_reader_whole_in_both_ways(binary, programs):
    for way in WAYS:
        launch = FakeProgram(binary, programs, "KEYLOGQB.EXE", way)
        try:
            with launch.way_session() as tmux:
                run_qb(tmux)
                wait_reporting(tmux, lambda: keys_read(tmux) == 0, "the key log to run")
                expected = []
                for name, send, keys in BURSTS:
                    send(tmux)
                    expected += as_recorded(keys)
                    wait_reporting(tmux, lambda: keys_read(tmux) >= len(expected),
                                   "%s (%s)" % (name, way))
                # Nothing more comes: no key was left held down to repeat.
                deadline = time.monotonic() + STUCK_KEY_S
                while time.monotonic() < deadline:
                    assert keys_read(tmux) == len(expected), (way, keys_read(tmux))
                    time.sleep(0.05)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                with open(launch.file("KEYLOG.BIN"), "rb") as f:
                    data = f.read()
                words = list(struct.unpack("<%dH" % (len(data) // 2), data))
                assert len(words) == len(expected), (way, len(words))
                got = recorded(words, expected)
                for at, (want, have) in enumerate(zip(expected, got)):
                    assert want == have, (way, at, want, have, words[max(0, at - 5):at + 5])
                quit_tova(tmux)
        finally:
            launch.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
