"""A DOSBox user's first start: their configuration's [autoexec] mounts C: on ~/dos (DOSBox's own
way) and puts C:\\QB45 on PATH, and the launcher lives outside every mount. Its directory gets a
drive of its own, D:, the same in --help's table, in the drive picker, in the batch file's drive
and CD lines and in DOSBox's mounts, where QB.EXE runs from it and TOVA comes back.

    dosbox_first_start_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launch_test import LONG_S, send_when_waiting, wait_for_qb_screen  # noqa: E402
from tmux_session import DRIVE_PROMPT, TmuxSession, copy_binary  # noqa: E402


def dosbox_user_home(home, drive_c):
    """HOME of a DOSBox 0.74 user whose configuration mounts C: on `drive_c` and sets PATH."""
    os.makedirs(os.path.join(home, ".dosbox"), exist_ok=True)
    with open(os.path.join(home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
        f.write("[sdl]\nfullscreen=false\n\n[autoexec]\n# Lines in this section will be run at "
                "startup.\nmount c %s\nPATH Z:\\;C:\\QB45\nc:\n" % drive_c)


class FirstStart:
    def __init__(self, binary, programs):
        self.base = tempfile.mkdtemp(prefix="tova-firststart-")
        self.home = os.path.join(self.base, "home")
        self.dos = os.path.join(self.home, "dos")
        os.makedirs(os.path.join(self.dos, "QB45"))
        dosbox_user_home(self.home, "~/dos")
        shutil.copy(os.path.join(programs, "QB.EXE"), os.path.join(self.dos, "QB45", "QB.EXE"))
        # A long, lower-case host name: the drive's root hides it from DOS.
        self.tova_dir = os.path.join(self.base, "apps", "tova launcher")
        os.makedirs(self.tova_dir)
        self.tova = copy_binary(binary, self.tova_dir, "tova")
        self.env = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "TOVA_DOS_WINDOW": "1"}
        self.path = "/usr/local/bin:/usr/bin:/bin:/usr/games"

    def session(self):
        return TmuxSession([self.tova], cwd=self.tova_dir, home=self.home, path=self.path,
                           env=self.env)

    def help_text(self):
        env = dict(self.env, HOME=self.home, PATH=self.path)
        result = subprocess.run([self.tova, "--help"], cwd=self.base, env=env,
                                capture_output=True, text=True, timeout=LONG_S)
        assert result.returncode == 0, result.stderr
        return result.stdout

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


def test_the_launchers_directory_gets_a_drive_of_its_own(binary, programs):
    start = FirstStart(binary, programs)
    try:
        shown = start.help_text()
        table = shown[shown.index("Drives in force"):].splitlines()
        assert table[1:] == ["  C:  %s" % start.dos, "  D:  %s" % start.tova_dir,
                             "      TOVA's own directory, on none of the others: its own drive"], \
            shown
        with start.session() as tmux:
            wait_for_qb_screen(tmux)
            send_when_waiting(tmux, "F4")
            rows = tmux.wait_for(lambda r: DRIVE_PROMPT in r[1] and "Drive D" in r[8], LONG_S)
            assert [rows[5 + d][35:42] for d in range(4)] == \
                ["Drive A", "Drive B", "Drive C", "Drive D"], "\n".join(rows)
            tmux.send_keys("Escape")
            tmux.wait_for(lambda r: DRIVE_PROMPT not in r[1], LONG_S)
            send_when_waiting(tmux, "Escape")
            wait_for_qb_screen(tmux)
            send_when_waiting(tmux, "F7")
            args = os.path.join(start.tova_dir, "ARGS.TXT")
            tmux.wait_until(lambda: os.path.exists(args), LONG_S, "QB to run")
            rows = wait_for_qb_screen(tmux)
            assert "Press any key" not in "\n".join(rows), "\n".join(rows)
            with open(os.path.join(start.tova_dir, "QBBAT.BAT"), "rb") as f:
                script = f.read().split(b"\r\n")
            assert script[-3:] == [b"D:", b"CD\\", b"TOVA"], script
            with open(args, "rb") as f:
                recorded = f.read().decode("ascii").split("\r\n")
            for line in ("CWD=D:\\", "PROG=C:\\QB45\\QB.EXE"):
                assert line in recorded, (line, recorded)
            send_when_waiting(tmux, "F10")
            assert tmux.wait_exit() == 0
    finally:
        start.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
