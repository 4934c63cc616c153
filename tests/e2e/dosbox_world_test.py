"""The user's DOS world, and the DOS road's ends that the user does not choose.

A DOSBox user's configuration mounts C: and sets PATH and LIB in its [autoexec]; QB.EXE lies only
in C:\QB45, on no host PATH: F7 runs it with the user's PATH and LIB in its environment.

A setting the user changes in that configuration while the launcher is open is the next run's.

A SIGTERM to the interpreter, or a hang-up of its pane, while an emulator that ignores both runs:
after a short grace the emulator and all it started are killed, the interpreter ends of the
signal and the run's scratch folder is gone.

    dosbox_world_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import DosLaunch  # noqa: E402
from launcher_screens import LONG_S, wait_for_qb_screen  # noqa: E402
from processes import gone  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
PROGRAMS = None
RUNNING_QB = r"Running D:\\QB45\\QB\.EXE in the DOSBox window \. \. \."

TRAPPING_EMULATOR = """#!/bin/sh
[ "$1" = -printconf ] && exit 0
trap '' TERM HUP
sleep 600 &
echo $$ $! >"%(pids)s.new" && mv "%(pids)s.new" "%(pids)s"
wait
"""


RECORDING_EMULATOR = """#!/bin/sh
case "$1" in -printconf|-version) exit 0;; esac
while [ $# -gt 0 ]; do
  [ "$1" = -conf ] && cat "$2" >>"%(record)s.new"
  shift
done
mv "%(record)s.new" "%(record)s"
"""


class TrappedRun:
    """The launcher with a fake QB.EXE on D: and an emulator that ignores SIGTERM and SIGHUP,
    its scratch folders in a directory of their own."""

    def __init__(self, binary, programs):
        self.launch = DosLaunch(binary, programs)
        self.launch.install("QB.EXE", "QB.EXE")
        self.pids = os.path.join(self.launch.base, "emulator.pids")
        self.emulator = os.path.join(self.launch.base, "trapping-dosbox")
        with open(self.emulator, "w") as f:
            f.write(TRAPPING_EMULATOR % {"pids": self.pids})
        os.chmod(self.emulator, 0o755)
        self.scratch = os.path.join(self.launch.base, "tmp")
        os.makedirs(self.scratch)

    def session(self):
        return self.launch.session(env={"TOVA_DOSBOX": self.emulator, "TMPDIR": self.scratch,
                                        "SDL_VIDEODRIVER": "dummy", "TOVA_DOS_WINDOW": "1"})

    def start(self, tmux):
        """F7, until the emulator and what it started run; their pids."""
        wait_for_qb_screen(tmux)
        tmux.send_when_waiting("F7")
        tmux.wait_for(RUNNING_QB, LONG_S)
        tmux.wait_until(lambda: os.path.exists(self.pids), LONG_S, "the emulator to start")
        assert os.listdir(self.scratch), "no scratch folder while the emulator runs"
        with open(self.pids) as f:
            return [int(pid) for pid in f.read().split()]

    def assert_all_gone(self, tmux, pids):
        tmux.wait_until(lambda: all(gone(pid) for pid in pids), LONG_S,
                        "the emulator and its group to be killed")
        tmux.wait_until(lambda: not os.listdir(self.scratch), LONG_S,
                        "the scratch folder to be removed")

    def cleanup(self):
        self.launch.cleanup()


def end_a_trapped_run(binary, programs, end):
    """Starts the trapped run, calls `end(tmux, interpreter)`, and sees everything go."""
    run = TrappedRun(binary, programs)
    try:
        with run.session() as tmux:
            pids = run.start(tmux)
            interpreter = tmux.pane_pid()
            end(tmux, interpreter)
            run.assert_all_gone(tmux, pids + [interpreter])
    finally:
        run.cleanup()


class UsersDosbox:
    """C: mounted by the user's own DOSBox configuration, whose [autoexec] sets PATH and LIB; the
    launcher in C:\\TOVA; no TOVA_DRIVES and nothing of QB's on the host PATH."""

    def __init__(self, binary):
        self.base = tempfile.mkdtemp(prefix="tova-dosworld-")
        drive_c = os.path.join(self.base, "c")
        self.tova_dir = os.path.join(drive_c, "TOVA")
        self.qb_dir = os.path.join(drive_c, "QB45")
        self.home = os.path.join(self.base, "home")
        for directory in (self.tova_dir, self.qb_dir, os.path.join(self.home, ".dosbox")):
            os.makedirs(directory)
        self.tova = copy_binary(binary, self.tova_dir, "tova")
        with open(os.path.join(self.home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
            f.write("[sdl]\nwaitonerror=true\n\n[autoexec] # my drives\nmount c %s\n"
                    "PATH Z:\\;C:\\QB45\nSET LIB=C:\\QB45\\LIB\nc:\n" % drive_c)
        self.args = os.path.join(self.tova_dir, "ARGS.TXT")

    def session(self, env=None):
        return TmuxSession([self.tova], cwd=self.tova_dir, home=self.home,
                           path="/usr/local/bin:/usr/bin:/bin:/usr/games",
                           env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
                                "TOVA_DOS_WINDOW": "1", **(env or {})})

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


class DosboxWorldTest(unittest.TestCase):
    def test_sigterm_ends_a_run_whose_emulator_ignores_it(self):
        def end(tmux, interpreter):
            tmux.kill(signal.SIGTERM, interpreter)
            assert tmux.wait_exit(LONG_S) == 128 + signal.SIGTERM
        end_a_trapped_run(BINARY, PROGRAMS, end)

    def test_a_hang_up_of_the_pane_ends_a_run_whose_emulator_ignores_it(self):
        def end(tmux, _):
            # The pane goes, and its terminal with it: the interpreter gets SIGHUP.
            tmux._tmux("kill-pane", "-t", tmux.target)
        end_a_trapped_run(BINARY, PROGRAMS, end)

    def test_qb_is_found_on_the_users_dos_path_and_runs_in_their_environment(self):
        world = UsersDosbox(BINARY)
        try:
            shutil.copy(os.path.join(PROGRAMS, "QB.EXE"), os.path.join(world.qb_dir, "QB.EXE"))
            with world.session() as tmux:
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F7")
                tmux.wait_for(r"Running C:\\QB45\\QB\.EXE in the DOSBox window", LONG_S)
                tmux.wait_until(lambda: os.path.exists(world.args), LONG_S, "QB to run")
                rows = wait_for_qb_screen(tmux)
                assert "Press any key" not in "\n".join(rows), "\n".join(rows)
                with open(world.args, "rb") as f:
                    recorded = f.read().decode("ascii").split("\r\n")
                for line in ("ENV=PATH=Z:\\;C:\\QB45", "ENV=LIB=C:\\QB45\\LIB", "CWD=C:\\TOVA",
                             "PROG=C:\\QB45\\QB.EXE"):
                    assert line in recorded, (line, recorded)
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
        finally:
            world.cleanup()

    def test_a_setting_changed_while_the_launcher_is_open_is_the_next_runs(self):
        world = UsersDosbox(BINARY)
        try:
            shutil.copy(os.path.join(PROGRAMS, "QB.EXE"), os.path.join(world.qb_dir, "QB.EXE"))
            record = os.path.join(world.base, "configurations.txt")
            emulator = os.path.join(world.base, "recording-dosbox")
            with open(emulator, "w") as f:
                f.write(RECORDING_EMULATOR % {"record": record})
            os.chmod(emulator, 0o755)
            config = os.path.join(world.home, ".dosbox", "dosbox-0.74-3.conf")
            with world.session(env={"TOVA_DOSBOX": emulator}) as tmux:
                wait_for_qb_screen(tmux)
                with open(config) as f:
                    text = f.read()
                with open(config, "w") as f:
                    f.write(text.replace("[autoexec]", "[cpu]\ncycles=fixed 4321\n\n[autoexec]"))
                tmux.send_when_waiting("F7")
                tmux.wait_until(lambda: os.path.exists(record), LONG_S, "the emulator to start")
                with open(record) as f:
                    assert "cycles=fixed 4321" in f.read()
        finally:
            world.cleanup()

    def test_a_dos_path_that_would_redirect_is_refused_on_both_ways_and_files_stay_whole(self):
        # Every F7 emptied GAME.BAS: the run's "set PATH=" line redirected into it.
        world = UsersDosbox(BINARY)
        try:
            shutil.copy(os.path.join(PROGRAMS, "QB.EXE"), os.path.join(world.qb_dir, "QB.EXE"))
            progs = os.path.join(world.base, "c", "PROGS")
            os.makedirs(progs)
            game = os.path.join(progs, "GAME.BAS")
            content = b"10 PRINT \"HELLO\"\r\n"
            with open(game, "wb") as f:
                f.write(content)
            for way in ("1", "0"):
                env = {"TOVA_DOS_PATH": "C:\\QB45;C:\\X>C:\\PROGS\\GAME.BAS",
                       "TOVA_DOS_WINDOW": way}
                with world.session(env) as tmux:
                    wait_for_qb_screen(tmux)
                    tmux.send_when_waiting("F7")
                    rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                    # The message wraps at the pane's edge.
                    text = "".join(row.rstrip() for row in rows)
                    assert ("TOVA_DOS_PATH holds \">\", which DOSBox would take as a "
                            "redirection or a pipe") in text, "\n".join(rows)
                    tmux.send_when_waiting("Space")
                    wait_for_qb_screen(tmux)
                    tmux.send_when_waiting("F10")
                    assert tmux.wait_exit() == 0
                with open(game, "rb") as f:
                    assert f.read() == content, "GAME.BAS changed (TOVA_DOS_WINDOW=%s)" % way
                assert not os.path.exists(world.args), "QB ran"
        finally:
            world.cleanup()

    def test_qb_found_nowhere_is_reported_with_where_it_was_looked_for(self):
        world = UsersDosbox(BINARY)
        try:
            with world.session() as tmux:
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F7")
                rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                lines = [row.rstrip() for row in rows]
                at = lines.index("Bad command or file name")
                # The next line, as long as it is, wraps at the pane's edge.
                looked = "".join(rows[at + 1:at + 3]).rstrip()
                assert looked == ("Looked for QB (.COM .EXE .BAT, host qb) in C:\\TOVA, "
                                  "DOS PATH Z:\\;C:\\QB45, host PATH"), "\n".join(lines)
                tmux.send_when_waiting("Space")
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
        finally:
            world.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
