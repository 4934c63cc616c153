"""The "too small" notice in a real xterm on a private Xvfb: xterm opens at 80 x 24, one row short;
where xterm lets a program change its window's size (allowWindowOps), Enter on the notice makes
the window 80 x 25, which it stays for the program F7 runs, and the window is 80 x 24 again once
the launcher has ended.

Skipped when Xvfb, xterm, xdotool, xwininfo or xdpyinfo is missing.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from processes import process_running, wait_for_key_wait  # noqa: E402
from tmux_session import copy_binary  # noqa: E402
from x_server import XServer, poll_until, run  # noqa: E402

BINARY = None
TOOLS = ("Xvfb", "xterm", "xdotool", "xwininfo", "xdpyinfo")
DEADLINE_S = 30.0
# After the launcher: the terminal's size once xterm has taken the request to give the old one
# back (polled for a while, since xterm acts on it after the launcher has ended).
WRAPPER = ('"$1"; echo $? >status; i=0; while [ "$(stty size)" != "24 80" ] && [ $i -lt 100 ]; '
           'do sleep 0.1; i=$((i+1)); done; stty size >after.new; mv after.new after')


class XtermWindowTest(unittest.TestCase):
    def setUp(self):
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            self.skipTest("missing: " + ", ".join(missing))
        self.dir = tempfile.mkdtemp(prefix="tova-xterm-window-")
        self.binary = copy_binary(BINARY, self.dir, "tova")
        self.x = XServer()
        self.xterm = None

    def tearDown(self):
        if self.xterm is not None and self.xterm.poll() is None:
            os.killpg(self.xterm.pid, signal.SIGTERM)
            self.xterm.wait(timeout=DEADLINE_S)
        self.x.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def height(self, window):
        info = run(["xwininfo", "-id", window], self.x.display).decode()
        return int([line.split(":")[1] for line in info.splitlines()
                    if line.strip().startswith("Height:")][0])

    def start_grown(self, path="/usr/bin:/bin"):
        """Starts the launcher in an 80 x 24 xterm, presses Enter on the notice until the window
        is one row taller, and waits for the launcher's key wait; returns the key function."""
        name = "tova-xterm-window-%d" % os.getpid()
        env = {"DISPLAY": self.x.display, "PATH": path, "HOME": self.dir,
               "LANG": "C.UTF-8", "TOVA_DRIVES": "C=%s" % self.dir}
        self.xterm = subprocess.Popen(
            ["xterm", "-name", name, "-geometry", "80x24+0+0", "-b", "0", "-fa", "Monospace",
             "-fs", "10", "-tn", "xterm-256color", "-xrm", "*allowWindowOps: true",
             "-e", "sh", "-c", WRAPPER, "sh", self.binary],
            cwd=self.dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

        def window():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", name],
                                   capture_output=True, text=True,
                                   env=dict(os.environ, DISPLAY=self.x.display)).stdout.split()
            return found[0] if found else None
        win = poll_until(window, "the xterm window")
        small = self.height(win)

        def key(name):
            # Without a window manager the keyboard goes to the window under the pointer.
            run(["xdotool", "mousemove", "--window", win, "100", "100"], self.x.display)
            run(["xdotool", "key", name], self.x.display)

        # Enter counts once the notice offers it (the terminal has answered the question for its
        # size); before that it does nothing. So Enter until the window has grown, one row.
        def grown():
            if self.height(win) > small:
                return True
            key("Return")
            return False
        poll_until(grown, "the window to grow")
        self.wait_for_launcher()
        return key

    def wait_for_launcher(self):
        # The launcher drops keys typed ahead of its key wait.
        wait_for_key_wait(poll_until(lambda: process_running(self.binary, self.xterm.pid),
                                     "the launcher"), timeout=DEADLINE_S)

    def assert_ended_at_old_size(self):
        poll_until(lambda: os.path.exists(os.path.join(self.dir, "after")), "the launcher to end")
        with open(os.path.join(self.dir, "status")) as f:
            self.assertEqual(f.read().strip(), "0")
        with open(os.path.join(self.dir, "after")) as f:
            self.assertEqual(f.read().strip(), "24 80")

    def test_enter_grows_the_window_and_the_old_size_comes_back(self):
        key = self.start_grown()
        key("F10")
        self.assert_ended_at_old_size()

    def test_grown_window_stays_so_for_the_program_f7_runs(self):
        # The environment is a host program that notes the terminal's size; the launcher comes
        # back after it.
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        noted = os.path.join(self.dir, "program-size")
        with open(os.path.join(bin_dir, "qb"), "w") as f:
            f.write("#!/bin/sh\nstty size >'%s.new' && mv '%s.new' '%s'\n" % (noted, noted, noted))
        os.chmod(os.path.join(bin_dir, "qb"), 0o755)
        key = self.start_grown(path=bin_dir + ":/usr/bin:/bin")
        key("F7")
        poll_until(lambda: os.path.exists(noted), "the program to run")
        with open(noted) as f:
            self.assertEqual(f.read().strip(), "25 80")
        # The launcher comes back in place of the interpreter, which waits for the program
        # meanwhile; leaving it gives the window its old size back.
        self.wait_for_launcher()
        key("F10")
        self.assert_ended_at_old_size()

if __name__ == "__main__":
    case_runner.main(["BINARY"])
