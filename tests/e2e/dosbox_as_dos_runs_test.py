"""DOS programs and batch files as DOS runs and names them, in the terminal way.

While QB.EXE's screen shows, the window's title names it (on top of the terminal's own, and put
back after); a run stopped with Ctrl-] is told by the program's DOS name, never its host path,
which goes to DOSBox's log.

A DOSBox user's own QB.BAT in C:\QB45 (on their DOS PATH) runs inside one DOSBox: it loads a
resident program, runs MEM from DOSBox's Z:, echoes a variable of their configuration's SET line
and runs a program that asks for the resident one, which is still there; then the launcher's
batch file goes on and TOVA comes back.

    dosbox_as_dos_runs_test.py path/to/tova path/to/fake/dos/programs [CASE ...]
"""

import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import KeyScreen, dosbox_log, run_qb, wait_for_key_screen  # noqa: E402
from launcher_screens import LONG_S, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
PROGRAMS = None

TITLE_CONTROL = re.compile(rb"\x1b\[22;0t\x1b\]0;([^\a]*)\a|\x1b\[23;0t")


def title_controls(path):
    """The title pushes ("+TITLE") and pops ("-") in the bytes the pane was sent."""
    with open(path, "rb") as f:
        sent = f.read()
    return ["+" + m.group(1).decode() if m.group(1) is not None else "-"
            for m in TITLE_CONTROL.finditer(sent)]


class DosboxAsDosRunsTest(unittest.TestCase):
    def setUp(self):
        self.launch = KeyScreen(BINARY, PROGRAMS)
        self.addCleanup(self.launch.cleanup)

    def test_the_title_names_the_program_and_the_stop_names_it_by_its_dos_name(self):
        sent = os.path.join(self.launch.base, "sent")
        with self.launch.session(env={"TERM": "xterm-256color", "TMPDIR": self.launch.tmp}) \
                as tmux:
            tmux._tmux("pipe-pane", "-o", "-t", tmux.target, "cat >>'%s'" % sent)
            wait_for_qb_screen(tmux)
            self.assertEqual(tmux.display("#{pane_title}"), "TOVA")
            run_qb(tmux)
            wait_for_key_screen(self.launch, tmux)
            self.assertEqual(tmux.display("#{pane_title}"), "TOVA: QB.EXE")
            tmux.send_keys("C-]")
            rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
            shown = "\n".join(rows)
            self.assertIn("QB.EXE ended: DOSBox was stopped with Ctrl-]", shown)
            self.assertNotIn(self.launch.base, shown)
            self.assertIn("D:\\QB45\\QB.EXE is %s" % os.path.join(self.launch.qb_dir, "QB.EXE"),
                          dosbox_log(tmux))
            tmux.send_when_waiting("Space")
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(), 0)
            tmux.wait_until(lambda: title_controls(sent)[-1:] == ["-"], LONG_S, "the last pop")
        # The launcher's own title goes (its push may have come before the pipe), then the
        # program's comes for the run, with the terminal's own and the program's on top of it
        # while its screen shows, each taken off again; then the launcher's once more.
        controls = title_controls(sent)
        if controls[:1] == ["+TOVA"]:
            controls = controls[1:]
        self.assertEqual(controls, ["-", "+TOVA: QB.EXE", "+TOVA", "+TOVA: QB.EXE", "-", "-", "-",
                                    "+TOVA", "-"])

    def test_the_users_batch_file_runs_inside_one_dosbox_and_tova_comes_back(self):
        base = tempfile.mkdtemp(prefix="tova-userbatch-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        drive_c = os.path.join(base, "c")
        tova_dir = os.path.join(drive_c, "TOVA")
        qb_dir = os.path.join(drive_c, "QB45")
        home = os.path.join(base, "home")
        for directory in (tova_dir, qb_dir, os.path.join(home, ".dosbox")):
            os.makedirs(directory)
        with open(os.path.join(home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
            f.write("[autoexec]\nmount c %s\nPATH Z:\\;C:\\QB45\nSET LIB=C:\\QB45\\LIB\n" % drive_c)
        for program in ("RESIDENT.COM", "ASKRES.COM"):
            shutil.copy(os.path.join(PROGRAMS, program), os.path.join(qb_dir, program))
        with open(os.path.join(qb_dir, "QB.BAT"), "wb") as f:
            f.write(b"@echo off\r\nC:\\QB45\\RESIDENT.COM\r\nmem >MEM.TXT\r\n"
                    b"echo %LIB%>LIB.TXT\r\nASKRES.COM\r\n")
        scratch = os.path.join(base, "tmp")
        os.makedirs(scratch)
        tova = copy_binary(BINARY, tova_dir, "tova")
        with TmuxSession([tova], cwd=tova_dir, home=home,
                         path="/usr/local/bin:/usr/bin:/bin:/usr/games",
                         env={"SDL_AUDIODRIVER": "dummy", "TMPDIR": scratch}) as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F7")
            answer = os.path.join(tova_dir, "RES.TXT")
            tmux.wait_until(lambda: os.path.exists(answer), LONG_S, "QB.BAT to run")
            rows = wait_for_qb_screen(tmux)
            self.assertNotIn("Press any key", "\n".join(rows), dosbox_log(tmux))
            with open(answer, "rb") as f:
                self.assertEqual(f.read(), b"RESIDENT")
            with open(os.path.join(tova_dir, "MEM.TXT"), "rb") as f:
                self.assertIn(b"free conventional memory", f.read())
            with open(os.path.join(tova_dir, "LIB.TXT"), "rb") as f:
                self.assertEqual(f.read().strip(), b"C:\\QB45\\LIB")
            self.assertEqual(os.listdir(scratch), [])
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(), 0)


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
