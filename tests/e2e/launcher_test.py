"""The launcher as a user meets it: refused outside its own directory, the QB screen, moving the
highlight, F9 to the QBX screen, F6 saving into its own executable, F10 cleaning up the batch files,
and the saved screen on the next start. Also --help and --version, which leave the terminal alone.

Run: python3 launcher_test.py path/to/tova
"""

import errno
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import QB_TITLE, QBX_TITLE  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
REFUSAL = "You must start TOVA from it's directory!"
DEADLINE_S = 30.0


def highlighted(cells, row, col, length):
    """Whether the cells from (row, col) (0-based) show black on light grey."""
    return all((c.style.fg, c.style.bg) == (0, 7) for c in cells[row][col:col + length])


class LauncherTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-launcher-")
        self.home = os.path.join(self.base, "TOVA")
        self.elsewhere = os.path.join(self.base, "OTHER")
        os.makedirs(self.home)
        os.makedirs(self.elsewhere)
        self.binary = copy_binary(BINARY, self.home, "tova")
        self.sessions = []

    def tearDown(self):
        for session in self.sessions:
            session.teardown()
        shutil.rmtree(self.base, ignore_errors=True)

    def start(self, cwd):
        session = TmuxSession([self.binary], cwd=cwd, drives="C=%s" % self.base)
        self.sessions.append(session)
        return session

    def test_outside_its_directory_it_only_says_so(self):
        # A shell keeps the pane open after the program, so that tmux shows all it printed; it
        # notes the exit status and waits.
        status = os.path.join(self.base, "status")
        tmux = TmuxSession(["sh", "-c", '"$@"; echo $? >"%s"; read line' % status, "sh",
                            self.binary], cwd=self.elsewhere, drives="C=%s" % self.base)
        self.sessions.append(tmux)
        tmux.wait_until(lambda: os.path.exists(status) and os.path.getsize(status) > 0,
                        DEADLINE_S, "the program to end")
        with open(status) as f:
            self.assertEqual(f.read().strip(), "1")
        rows = tmux.capture()
        self.assertEqual(rows[0].rstrip(), REFUSAL)
        # The second line (on standard error) names the directory to start it from.
        self.assertEqual(rows[1].rstrip(), "tova: start it from %s" % self.home)
        self.assertEqual("".join(rows[2:]).strip(), "", "nothing but the message")
        self.assertFalse(tmux.flags()["alternate_on"])
        result = subprocess.run([self.binary], cwd=self.elsewhere, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=DEADLINE_S)
        self.assertEqual(result.stdout, REFUSAL + "\n")
        self.assertEqual(result.stderr, "tova: start it from %s\n" % self.home)

    def test_start_up_errors_show_the_environment_harmlessly(self):
        hostile = "\x1b]2;owned\x07\x1b[?1049h"
        # Glyphs of the console for ESC and BEL.
        shown = "\u2190]2;owned\u2022\u2190[?1049h"
        env = {"TERM": "xterm-256color", "PATH": "/usr/bin:/bin", "HOME": self.base,
               "LANG": "C.UTF-8", "TOVA_DRIVES": "C=/a;C=/nowhere\x1b[?1049h\x07"}
        result = subprocess.run([self.binary], cwd=self.home, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=DEADLINE_S, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertNotIn("\x1b", result.stderr)
        self.assertIn("C=/nowhere\u2190[?1049h\u2022", result.stderr)
        # A TERM no terminal description knows, quoted back on the terminal itself.
        status = os.path.join(self.base, "status")
        tmux = TmuxSession(["sh", "-c", '"$@"; echo $? >"%s"; read line' % status, "sh",
                            self.binary], cwd=self.home, drives="C=%s" % self.base,
                           term="bogus" + hostile)
        self.sessions.append(tmux)
        tmux.wait_until(lambda: os.path.exists(status) and os.path.getsize(status) > 0,
                        DEADLINE_S, "the program to end")
        rows = tmux.capture()
        self.assertIn("TERM=bogus" + shown, "\n".join(rows))
        self.assertFalse(tmux.flags()["alternate_on"])
        self.assertNotIn("owned", tmux.display("#{pane_title}"))

    def test_move_switch_save_leave_and_start_again(self):
        for name in ("QBBAT.BAT", "QBXBAT.BAT"):
            with open(os.path.join(self.home, name), "w") as f:
                f.write("echo off\r\n")
        with open(self.binary, "rb") as f:
            shipped = f.read()

        tmux = self.start(self.home)
        rows = tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21], DEADLINE_S)
        self.assertEqual(rows[3][11:15], "/RUN")
        self.assertEqual(rows[3][29:32], "OFF")
        self.assertEqual(rows[20][11:68],
                         "F1-About  F2-QLB Dir   F3-Pgm Mask   F4-Pgm Dir   F5-Load")
        cells = tmux.capture_cells()
        self.assertTrue(highlighted(cells, 3, 11, 4), "the highlight starts on /RUN")

        tmux.send_when_waiting("Down")
        tmux.wait_until(lambda: highlighted(tmux.capture_cells(), 4, 11, 11), DEADLINE_S,
                        "the highlight on Programname")
        self.assertFalse(highlighted(tmux.capture_cells(), 3, 11, 4), "the old highlight stays")

        tmux.send_when_waiting("F9")
        rows = tmux.wait_for(lambda r: QBX_TITLE in r[1], DEADLINE_S)
        self.assertEqual(rows[3][7:10], "/AH")
        self.assertEqual(rows[3][39:42], "/K:")
        self.assertEqual(rows[15][7:20], "Key Directory")

        tmux.send_when_waiting("F6")
        tmux.wait_until(lambda: self.executable_changed(shipped), DEADLINE_S,
                        "the settings saved into the executable")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)
        self.assertFalse(os.path.exists(os.path.join(self.home, "QBBAT.BAT")))
        self.assertFalse(os.path.exists(os.path.join(self.home, "QBXBAT.BAT")))
        self.assertTrue(os.access(self.binary, os.X_OK), "the saved executable still runs")

        again = self.start(self.home)
        again.wait_for(lambda r: QBX_TITLE in r[1] and "F10-Exit" in r[21], DEADLINE_S)
        again.send_when_waiting("F10")
        self.assertEqual(again.wait_exit(DEADLINE_S), 0)

    def executable_changed(self, shipped):
        try:
            with open(self.binary, "rb") as f:
                return f.read() != shipped
        except OSError:
            return False

    def test_about_panel_and_message_free_f10(self):
        tmux = self.start(self.home)
        tmux.wait_for(lambda r: QB_TITLE in r[1], DEADLINE_S)
        tmux.send_when_waiting("F1")
        tmux.wait_for(r"Tova Task Launch Desk", DEADLINE_S)
        tmux.send_when_waiting("F10")
        tmux.wait_for(lambda r: "Tova Task Launch Desk" not in "\n".join(r) and QB_TITLE in r[1],
                      DEADLINE_S)
        self.assertFalse(tmux.is_dead(), "F10 on the panel only closes it")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)

    def test_help_and_version_leave_the_terminal_alone(self):
        for option, expected in (("--help", "TOVA_DRIVES"), ("--version", "1.0")):
            with self.subTest(option=option):
                result = subprocess.run([self.binary, option], cwd=self.elsewhere,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                        timeout=DEADLINE_S)
                self.assertEqual(result.returncode, 0)
                self.assertIn(expected, result.stdout)
                self.assertNotIn("\x1b", result.stdout)
                self.assertEqual(result.stderr, "")
        result = subprocess.run([self.binary, "--help"], cwd=self.elsewhere,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=DEADLINE_S)
        self.assertIn("/B", result.stdout)
        self.assertIn("F10", result.stdout)

    def test_the_command_line_as_gnu_programs_read_it(self):
        hint = "Try 'tova --help' for more information.\n"
        cases = (
            (["-h"], 0, "Usage: tova [OPTION]...", ""),
            (["/?"], 0, "Usage: tova [OPTION]...", ""),
            (["-V"], 0, "tova (Tova Task Launch Desk) 1.0\nCopyright", ""),
            (["--version"], 0, "There is NO WARRANTY", ""),
            (["-x"], 2, "", "tova: invalid option -- 'x'\n" + hint),
            (["GAME.BAS", "--xyz"], 2, "", "tova: unrecognized option '--xyz'\n" + hint),
        )
        for argv, status, out, err in cases:
            with self.subTest(argv=argv):
                result = subprocess.run([self.binary] + argv, cwd=self.elsewhere,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                        timeout=DEADLINE_S)
                self.assertEqual(result.returncode, status, result)
                self.assertIn(out, result.stdout)
                self.assertEqual(result.stderr, err)
        with self.subTest(argv="hostile"):
            result = subprocess.run([self.binary, "--\x1b]2;owned\x07"], cwd=self.elsewhere,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=DEADLINE_S, env={"LANG": "C.UTF-8"})
            self.assertEqual(result.returncode, 2)
            self.assertEqual(result.stderr, "tova: unrecognized option '--\u2190]2;owned\u2022'\n"
                             + hint)
        for option in ("--help", "--version"):
            with self.subTest(full=option), open("/dev/full", "w") as full:
                result = subprocess.run([self.binary, option], cwd=self.elsewhere,
                                        stdin=subprocess.DEVNULL, stdout=full,
                                        stderr=subprocess.PIPE, text=True, timeout=DEADLINE_S)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stderr, "tova: write error: %s\n"
                                 % os.strerror(errno.ENOSPC))

    def test_no_color_and_slash_b_show_the_same_black_and_white_screen(self):
        screens = []
        for argv, env in (([self.binary, "/b"], {}), ([self.binary], {"NO_COLOR": "1"}),
                          ([self.binary, "/X"], {})):
            tmux = TmuxSession(argv, cwd=self.home, drives="C=%s" % self.base, env=env)
            self.sessions.append(tmux)
            tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21], DEADLINE_S)
            screens.append([[(c.char, c.style) for c in row] for row in tmux.capture_cells()])
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)
        slash_b, no_color, colour = screens
        self.assertEqual(no_color, slash_b)
        self.assertNotEqual(colour, slash_b, "a word that is not /B keeps the colours")
        self.assertTrue(all(style.fg is None and style.bg is None
                            for row in slash_b for _, style in row), "no colour at all")

    def test_help_shows_the_drive_table_in_force(self):
        home = tempfile.mkdtemp(prefix="tova-help-home-")
        try:
            os.makedirs(os.path.join(home, ".dosbox"))
            config = os.path.join(home, ".dosbox", "dosbox-0.74-3.conf")
            with open(config, "w") as f:
                f.write('[autoexec]\nmount c ~/dos\nmount d "/media/my cd" -t cdrom\n')
            # The launcher's directory, on none of the drives, gets the first free letter.
            own = "  %%s:  %s\n      TOVA's own directory, on none of the others: its own drive\n" \
                % self.home
            cases = (
                ({}, "Drives in force, from the mounts in %s:\n  C:  %s/dos\n  D:  /media/my cd\n"
                 % (config, home) + own % "E"),
                ({"TOVA_DRIVES": "E=/mnt/e"},
                 "Drives in force, from TOVA_DRIVES:\n" + own % "C" + "  E:  /mnt/e\n"),
            )
            for extra, expected in cases:
                with self.subTest(environment=extra):
                    environment = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin")}
                    environment.update(extra)
                    result = subprocess.run([self.binary, "--help"], cwd=self.elsewhere,
                                            stdin=subprocess.DEVNULL, capture_output=True,
                                            text=True, timeout=DEADLINE_S, env=environment)
                    self.assertEqual(result.returncode, 0)
                    self.assertTrue(result.stdout.endswith("\n" + expected), result.stdout)
            os.remove(config)
            result = subprocess.run([self.binary, "--help"], cwd=self.elsewhere,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=DEADLINE_S, env={"HOME": home})
            # The launcher's directory is on D: only through a name that is not 8.3.
            self.assertTrue(result.stdout.endswith(
                "Drives in force, from the defaults:\n  C:  %s\n  D:  /\n" % home + own % "E"),
                result.stdout)
        finally:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
