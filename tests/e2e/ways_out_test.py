"""Every way the launcher can end or be stopped gives the terminal back as it was found: its tty
settings, the normal screen, a visible cursor, mouse reporting off, and what it had to say on the
screen where the user reads it.

Run: python3 ways_out_test.py path/to/tova
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import LONG_S  # noqa: E402
from processes import process_running  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
SHADE = "\u2591"
MOUSE_FLAGS = ("mouse_standard_flag", "mouse_button_flag", "mouse_any_flag", "mouse_sgr_flag")

# Signals whose default action ends a process, beyond the four the launcher always handled.
FATAL_SIGNALS = ("SIGSEGV", "SIGABRT", "SIGBUS", "SIGFPE", "SIGILL", "SIGUSR1", "SIGUSR2",
                 "SIGALRM", "SIGPIPE", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGXFSZ", "SIGSYS",
                 "SIGTRAP", "SIGQUIT", "SIGSTKFLT", "SIGPWR", "SIGIO")

# The program runs inside a shell that marks where its output begins, notes the tty's settings
# before and after it and its exit status, then waits so that the pane can still be read. No
# core files: several of the signals would leave one.
WRAPPER = ('ulimit -c 0; stty -g >before; echo BEFORE; "$@" %s; echo "STATUS $?"; '
           'stty -g >after; read line')


def launcher_screen(rows):
    return rows[0] == SHADE * 80 and rows[24].strip() == ""


class WaysOutTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-ways-out-")
        self.home = os.path.join(self.base, "TOVA")
        self.bin = os.path.join(self.base, "bin")
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.binary = copy_binary(BINARY, self.home, "tova")
        self.sessions = []
        self.cleanups = []

    def tearDown(self):
        for session in self.sessions:
            session.teardown()
        for cleanup in reversed(self.cleanups):
            cleanup()
        shutil.rmtree(self.base, ignore_errors=True)

    # -- helpers

    def start(self, argv, stdin=""):
        for name in ("before", "after"):
            if os.path.exists(os.path.join(self.home, name)):
                os.remove(os.path.join(self.home, name))
        wrapped = ["sh", "-c", WRAPPER % stdin, "sh", *argv]
        session = TmuxSession(wrapped, cwd=self.home, drives="C=%s" % self.base,
                              path=self.bin + ":/usr/bin:/bin")
        self.sessions.append(session)
        return session

    def program_pid(self, tmux):
        def find():
            return process_running(self.binary, tmux.pane_pid())
        tmux.wait_until(lambda: find() is not None, LONG_S, "the program to start")
        return find()

    def send_when_waiting(self, tmux, key):
        tmux.send_when_waiting(key, pid=self.program_pid(tmux), timeout=LONG_S)

    def wait_status(self, tmux):
        rows = tmux.wait_for(r"STATUS \d+", LONG_S)
        return int(re.search(r"STATUS (\d+)", "\n".join(rows)).group(1)), rows

    def fresh_home(self):
        """Ends the sessions and undoes the set-up of a case before the next one."""
        for session in self.sessions:
            session.teardown()
        self.sessions.clear()
        for cleanup in reversed(self.cleanups):
            cleanup()
        self.cleanups.clear()
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        copy_binary(BINARY, self.home, "tova")

    def assert_given_back(self, tmux, rows, what, shell_lines_kept=True):
        flags = tmux.flags()
        self.assertFalse(flags["alternate_on"], "%s: left in the alternate screen" % what)
        self.assertTrue(flags["cursor_flag"], "%s: cursor left hidden" % what)
        for name in MOUSE_FLAGS + ("keypad_flag", "keypad_cursor_flag"):
            self.assertFalse(flags[name], "%s: %s still on" % (what, name))
        tmux.wait_written(os.path.join(self.home, "after"), LONG_S)
        with open(os.path.join(self.home, "before")) as b, \
                open(os.path.join(self.home, "after")) as a:
            self.assertEqual(b.read(), a.read(), "%s: tty settings changed" % what)
        if shell_lines_kept:
            # The shell's lines are where it wrote them: nothing scrolled or painted over.
            self.assertEqual(rows[0].rstrip(), "BEFORE", "%s:\n%s" % (what, "\n".join(rows)))

    # -- the table

    def test_fatal_signals_restore_then_end_by_the_same_signal(self):
        for name in FATAL_SIGNALS:
            sig = getattr(signal, name, None)
            if sig is None:
                continue
            with self.subTest(signal=name):
                self.fresh_home()
                tmux = self.start([self.binary])
                tmux.wait_for(launcher_screen, LONG_S)
                tmux.kill(sig, self.program_pid(tmux))
                status, rows = self.wait_status(tmux)
                self.assertEqual(status, 128 + sig, name)
                self.assert_given_back(tmux, rows, name)

    def test_sigterm_at_the_interpreters_key_wait(self):
        # No QB anywhere: the interpreter says so and waits for a key in a mode of its own.
        tmux = self.start([self.binary])
        tmux.wait_for(launcher_screen, LONG_S)
        self.send_when_waiting(tmux, "F7")
        tmux.wait_for(r"Press any key to continue", LONG_S)
        pid = self.program_pid(tmux)
        tmux.wait_reading(pid, LONG_S)
        tmux.kill(signal.SIGTERM, pid)
        status, rows = self.wait_status(tmux)
        self.assertEqual(status, 128 + signal.SIGTERM)
        # The batch file cleared the screen before it ran QB.
        self.assert_given_back(tmux, rows, "SIGTERM at the key wait", shell_lines_kept=False)

    def test_stop_from_outside_and_fg(self):
        # SIGTSTP can be caught, and the terminal is given back while stopped; SIGSTOP cannot,
        # but the shell's lines written over the screen meanwhile go once it is continued.
        for stop in (signal.SIGTSTP, signal.SIGSTOP):
            with self.subTest(signal=stop.name):
                self.fresh_home()
                self.stop_and_fg(stop)

    def stop_and_fg(self, stop):
        tmux = TmuxSession(["bash", "--norc", "--noprofile", "-i"], cwd=self.home,
                           drives="C=%s" % self.base, path=self.bin + ":/usr/bin:/bin",
                           env={"PS1": "$ "})
        self.sessions.append(tmux)
        tmux.wait_for(r"^\$ ", LONG_S)
        tmux.send_literal("stty -g >before; ./tova; stty -g >after; echo DONE\r")
        tmux.wait_for(launcher_screen, LONG_S)
        pid = self.program_pid(tmux)

        tmux.kill(stop, pid)
        tmux.wait_for(r"Stopped", LONG_S)
        if stop == signal.SIGTSTP:
            flags = tmux.flags()
            self.assertFalse(flags["alternate_on"], "stopped: still in the alternate screen")
            self.assertTrue(flags["cursor_flag"], "stopped: cursor hidden")
            for flag in MOUSE_FLAGS:
                self.assertFalse(flags[flag], "stopped: %s on" % flag)

        tmux.send_literal("fg\r")
        # The whole screen drawn again: the shell's lines are gone from it.
        tmux.wait_for(lambda rows: launcher_screen(rows) and
                      not any("Stopped" in r or "./tova" in r for r in rows), LONG_S)
        flags = tmux.flags()
        self.assertTrue(flags["alternate_on"], "resumed: not back in the alternate screen")
        self.assertFalse(flags["cursor_flag"], "resumed: cursor shown")
        self.assertTrue(any(flags[f] for f in MOUSE_FLAGS), "resumed: mouse reporting off")
        # The keys are read again: F10 ends the program.
        self.send_when_waiting(tmux, "F10")
        tmux.wait_for(r"DONE", LONG_S)
        with open(os.path.join(self.home, "before")) as b, \
                open(os.path.join(self.home, "after")) as a:
            self.assertEqual(b.read(), a.read(), "tty settings changed")
        self.assertFalse(tmux.flags()["alternate_on"])

    def test_input_hang_up_is_reported_after_the_screen_is_left(self):
        # Standard input is a terminal of its own, whose far end the test closes.
        master, slave = pty.openpty()
        slave_path = os.ttyname(slave)
        self.cleanups.append(lambda: os.close(slave) if slave_path else None)
        tmux = self.start([self.binary], stdin='<"%s"' % slave_path)
        tmux.wait_for(launcher_screen, LONG_S)
        pid = self.program_pid(tmux)
        tmux.wait_reading(pid, LONG_S)
        os.close(slave)
        slave_path = None
        os.close(master)
        status, rows = self.wait_status(tmux)
        self.assertEqual(status, 1)
        self.assert_given_back(tmux, rows, "hang-up")
        self.assertEqual(rows[1].rstrip(), "tova: the terminal's input has ended",
                         "\n".join(rows))
        self.assertTrue(rows[2].startswith("STATUS "), "\n".join(rows))

    def test_error_reports_stay_readable(self):
        def no_settings_section():
            subprocess.run(["objcopy", "--rename-section", ".tova_settings=.other_data",
                            self.binary], check=True)
            return [], "tova: the executable has no .tova_settings section"

        def undeletable_script():
            script = os.path.join(self.home, "QBBAT.BAT")
            with open(script, "w") as f:
                f.write("@ECHO OFF\r\n")
            if os.geteuid() == 0:
                # Root deletes from a read-only directory; not an immutable file.
                if subprocess.run(["chattr", "+i", script]).returncode != 0:
                    self.skipTest("chattr +i not possible here")
                self.cleanups.append(lambda: subprocess.run(["chattr", "-i", script]))
            else:
                os.chmod(self.home, 0o555)
                self.cleanups.append(lambda: os.chmod(self.home, 0o755))
            reason = os.strerror(1 if os.geteuid() == 0 else 13)
            return ["F10"], "tova: cannot delete QBBAT.BAT: %s" % reason

        def unwritable_script():
            os.mkdir(os.path.join(self.home, "QBBAT.BAT"))
            return ["F7"], "tova: Cannot replace QBBAT.BAT: %s" % os.strerror(21)

        for what, prepare in (("start-up load", no_settings_section),
                              ("F10 deletion", undeletable_script),
                              ("script", unwritable_script)):
            with self.subTest(report=what):
                self.fresh_home()
                keys, message = prepare()
                tmux = self.start([self.binary])
                if keys:
                    tmux.wait_for(launcher_screen, LONG_S)
                    self.send_when_waiting(tmux, keys[0])
                status, rows = self.wait_status(tmux)
                self.assertEqual(status, 1, what)
                self.assert_given_back(tmux, rows, what)
                screen = "\n".join(rows)
                # Right below the shell's line, named once, and the shell's next line at once.
                self.assertTrue(rows[1].startswith("tova: "), screen)
                self.assertIn(message.split("tova: ")[-1], rows[1], screen)
                self.assertEqual(rows[1].count("tova: "), 1, screen)
                self.assertTrue(rows[2].startswith("STATUS "), screen)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
