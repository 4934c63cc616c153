"""A DOSBox user's first start: their configuration's [autoexec] mounts C: on ~/dos (DOSBox's own
way) and puts C:\\QB45 on PATH, and the launcher lives where DOS cannot reach it: outside every
mount, or on C: only through a name that is not 8.3 or deeper than a DOS path may go. Its
directory gets a drive of its own, D:, the same in --help's table, in the drive picker, in the
batch file's drive and CD lines and in DOSBox's mounts, where QB.EXE runs from it and TOVA comes back.

    dosbox_first_start_test.py path/to/tova path/to/fake/dos/programs [CASE ...]
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import dosbox_user_home  # noqa: E402
from launcher_screens import DRIVE_PROMPT, LONG_S, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
PROGRAMS = None


class DosboxFirstStartTest(unittest.TestCase):
    def setUp(self):
        self.env = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "TOVA_DOS_WINDOW": "1"}
        self.path = "/usr/local/bin:/usr/bin:/bin:/usr/games"

    def lay_out(self, drive_c, tova_dir):
        """A fresh HOME whose [autoexec] mounts C: on `drive_c` (under HOME), with QB.EXE in
        C:\\QB45, and the launcher in `tova_dir` (under the case's folder)."""
        self.base = tempfile.mkdtemp(prefix="tova-firststart-")
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.home = os.path.join(self.base, "home")
        self.dos = os.path.join(self.home, drive_c)
        os.makedirs(os.path.join(self.dos, "QB45"))
        dosbox_user_home(self.home, os.path.join("~", drive_c))
        shutil.copy(os.path.join(PROGRAMS, "QB.EXE"), os.path.join(self.dos, "QB45", "QB.EXE"))
        self.tova_dir = os.path.join(self.base, tova_dir)
        os.makedirs(self.tova_dir)
        self.tova = copy_binary(BINARY, self.tova_dir, "tova")

    def test_the_launchers_directory_gets_a_drive_of_its_own(self):
        # Outside every mount, under a long host name with a blank (the drive's root hides it from
        # DOS); on C: but only through ".local", which is not 8.3 (the README's install for a user
        # whose C: is ~); on C: but deeper than a DOS path may go.
        deep = os.path.join("home", *["dir%05d" % n for n in range(12)], "tova")
        for drive_c, tova_dir in (("dos", os.path.join("apps", "tova launcher")),
                                  ("", os.path.join("home", ".local", "lib", "tova")),
                                  ("", deep)):
            with self.subTest(tova_dir=tova_dir):
                self.lay_out(drive_c, tova_dir)
                self.assert_own_drive_d()

    def assert_own_drive_d(self):
        env = dict(self.env, HOME=self.home, PATH=self.path)
        shown = subprocess.run([self.tova, "--help"], cwd=self.base, env=env, capture_output=True,
                               text=True, timeout=LONG_S).stdout
        table = shown[shown.index("Drives in force"):].splitlines()
        self.assertEqual(table[1:], ["  C:  %s" % os.path.normpath(self.dos),
                                     "  D:  %s" % self.tova_dir,
                                     "      TOVA's own directory, on none of the others: its "
                                     "own drive"], shown)
        with TmuxSession([self.tova], cwd=self.tova_dir, home=self.home, path=self.path,
                         env=self.env) as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F4")
            rows = tmux.wait_for(lambda r: DRIVE_PROMPT in r[1] and "Drive D" in r[8], LONG_S)
            self.assertEqual([rows[5 + d][35:42] for d in range(4)],
                             ["Drive A", "Drive B", "Drive C", "Drive D"], "\n".join(rows))
            tmux.send_keys("Escape")
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F7")
            args = os.path.join(self.tova_dir, "ARGS.TXT")
            tmux.wait_until(lambda: os.path.exists(args), LONG_S, "QB to run")
            rows = wait_for_qb_screen(tmux)
            self.assertNotIn("Press any key", "\n".join(rows))
            with open(os.path.join(self.tova_dir, "QBBAT.BAT"), "rb") as f:
                self.assertEqual(f.read().split(b"\r\n")[-3:], [b"D:", b"CD\\", b"TOVA"])
            with open(args, "rb") as f:
                recorded = f.read().decode("ascii").split("\r\n")
            for line in ("CWD=D:\\", "PROG=C:\\QB45\\QB.EXE"):
                self.assertIn(line, recorded)
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(), 0)


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
