"""What pty_driver.py measures, on small programs whose output is known: the frame's bytes and
where it ends, the keys' bytes in the cursor-key mode the program chose, the way out, and the
end of a program that ignores the polite signals.

Run: python3 -m unittest bench/pty_driver_test.py (from the checkout)
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_driver  # noqa: E402

# A program in raw mode that, once started, says "ready" (switching cursor keys to application
# mode first when asked), then answers each key with its bytes in hex and ends on "q".
KEY_ECHO = r"""
import os, sys, tty
tty.setraw(0)
os.write(1, (b"\x1b[?1h" if sys.argv[1] == "application" else b"") + b"ready")
while True:
    data = os.read(0, 16)
    if data == b"q":
        break
    os.write(1, b"<" + data.hex().encode() + b">")
"""


class Options:
    quiet = 80.0


def scenario(cmd, **fields):
    return dict({"name": "test", "cmd": cmd}, **fields)


class PtyDriverTest(unittest.TestCase):
    def test_the_frame_is_all_its_bytes_up_to_the_quiet_after_what_it_waits_for(self):
        # The pause inside the frame is longer than the quiet time: only `until` holds it open.
        cmd = ["/bin/sh", "-c", "printf 'hello '; sleep 0.3; printf 'world'; exec sleep 5"]
        result = pty_driver.run_once(scenario(cmd, until="world"), Options())
        self.assertFalse(result["frame_timed_out"])
        self.assertEqual(result["frame_bytes"], len("hello world"))
        self.assertGreaterEqual(result["frame_ms"], 300)
        self.assertGreater(result["frame_hwm_kb"], 0)

        cut = pty_driver.run_once(scenario(cmd), Options())
        self.assertEqual(cut["frame_bytes"], len("hello "))

    def test_cursor_keys_follow_the_mode_the_program_chose(self):
        for mode, down in (("application", "1b4f42"), ("normal", "1b5b42")):
            with self.subTest(mode=mode):
                keys = [{"key": key, "until": "<%s>" % answer, "timeout": 2.0}
                        for key, answer in (("down", down), ("f9", "1b5b32307e"),
                                            ("text:ab", "6162"))]
                result = pty_driver.run_once(
                    scenario([sys.executable, "-c", KEY_ECHO, mode], until="ready", keys=keys,
                             quit="q"), Options())
                self.assertEqual([k["bytes"] for k in result["keys"]],
                                 [len(down) + 2, len("1b5b32307e") + 2, len("6162") + 2])
                self.assertFalse(any(k["timed_out"] for k in result["keys"]))
                self.assertTrue(result["exited"])
                self.assertIn("exit_ms", result)

    def test_a_program_that_ignores_hangup_and_terminate_is_ended(self):
        cmd = ["/bin/sh", "-c", "trap '' HUP TERM; printf up; while :; do sleep 1; done"]
        terminal = pty_driver.Terminal(scenario(cmd))
        terminal.until_quiet(terminal.started, 0.05, 5.0, until="up")
        started = time.monotonic()
        terminal.close()
        self.assertIsNotNone(terminal.status)
        self.assertLess(time.monotonic() - started, 5.0)
        with self.assertRaises(ProcessLookupError):
            os.kill(terminal.pid, 0)

    def test_least_bytes_take_the_shortest_move_and_each_colour_once(self):
        cases = [
            ([(4, 12, "\x1b[96;44m", "/RUN"), (5, 12, "\x1b[30;47m", "Programname")],
             "\x1b[4;12H\x1b[96;44m/RUN\x1b[5;12H\x1b[30;47mProgramname"),
            ([(1, 1, "", "ab"), (1, 10, "", "c"), (2, 1, "", "d")], "\x1b[Hab\x1b[7Cc\r\nd"),
            ([(3, 5, "\x1b[7m", "x"), (3, 6, "\x1b[7m", "y")], "\x1b[3;5H\x1b[7mxy"),
        ]
        for runs, least in cases:
            with self.subTest(least=least):
                self.assertEqual(pty_driver.least_bytes(runs), (len(least), least))


if __name__ == "__main__":
    unittest.main()
