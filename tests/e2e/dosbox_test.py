"""F7 with a DOS environment in the DOSBox window (TOVA_DOS_WINDOW=1). Under a real X server
(Xvfb, DISPLAY set, no dummy video driver) DOSBox opens its window, the fake QB.EXE on drive D:
in PATH runs with the settings' command line from the launcher's directory, and TOVA is back in
the pane; Ctrl-C in the pane stops DOSBox, and the tty's settings are as they were at the end; without a display the refusal is explained and TOVA is back after a key.

    dosbox_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launch_test import LONG_S, highlighted_row, move_to, toggle, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402
from x_server import XServer  # noqa: E402


RUNNING_QB_COM = "Running D:\\QB45\\QB.COM in the DOSBox window . . ."
# How a line feed that reached the interpreter's output filter would show.
LINE_FEED_GLYPH = "\u25d9"


class DosLaunch:
    """The launcher in C:\\TOVA; a fake environment in D:\\QB45, which is in PATH."""

    def __init__(self, binary, programs):
        self.base = tempfile.mkdtemp(prefix="tova-dosbox-")
        self.drive_c = os.path.join(self.base, "c")
        self.drive_d = os.path.join(self.base, "d")
        self.home = os.path.join(self.drive_c, "TOVA")
        self.qb_dir = os.path.join(self.drive_d, "QB45")
        os.makedirs(self.home)
        os.makedirs(self.qb_dir)
        self.tova = copy_binary(binary, self.home, "tova")
        self.programs = programs
        self.args = os.path.join(self.home, "ARGS.TXT")

    def install(self, fake, name):
        shutil.copy(os.path.join(self.programs, fake), os.path.join(self.qb_dir, name))

    def session(self, env=None, argv=None):
        return TmuxSession(argv or [self.tova], cwd=self.home,
                           drives="C=%s;D=%s" % (self.drive_c, self.drive_d),
                           path=self.qb_dir + ":/usr/local/bin:/usr/bin:/bin:/usr/games",
                           env=env)

    def session_in_a_shell(self, env=None):
        """The launcher run by a shell that notes the tty's settings before and after it, and
        then waits, so that the pane stays open to be read."""
        self.settings = [os.path.join(self.base, name) for name in ("before", "after")]
        script = 'stty -g >"%s"; "$@"; echo "STATUS $?"; stty -g >"%s"; read line' % tuple(
            self.settings)
        return self.session(env, ["bash", "-c", script, "bash", self.tova])

    def pid(self, tmux):
        """The launcher's process, below the shell."""
        def find():
            for pid in tmux.descendants():
                try:
                    if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(self.tova):
                        return pid
                except OSError:
                    pass
            return None
        tmux.wait_until(lambda: find() is not None, LONG_S, "the launcher to start")
        return find()

    def assert_tty_settings_as_found(self, tmux):
        tmux.wait_written(self.settings[1], LONG_S)
        with open(self.settings[0]) as before, open(self.settings[1]) as after:
            found, left = before.read(), after.read()
        assert found == left, "tty settings changed: %r, then %r" % (found, left)

    def recorded(self):
        fields = {}
        with open(self.args, "rb") as f:
            for line in f.read().decode("ascii").split("\r\n"):
                if "=" in line:
                    key, value = line.split("=", 1)
                    fields[key] = value
        return fields

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


def dosbox_log(tmux):
    """What DOSBox wrote in the session's home, for a failure's report."""
    path = os.path.join(tmux.home, ".local", "state", "tova", "dosbox.log")
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError as error:
        return "(%s)" % error


def wait_reporting(tmux, x, predicate, what):
    """Waits for what DOSBox should bring about; a timeout reports the pane, DOSBox's log and
    what became of the X server."""
    try:
        tmux.wait_until(predicate, LONG_S, what)
    except AssertionError as failure:
        raise AssertionError("%s\n%s\nDOSBox's log:\n%s\n%s" % (
            failure, tmux.screen_text(), dosbox_log(tmux), x.state())) from None


def dosbox_processes(tmux):
    found = []
    for pid in tmux.descendants():
        try:
            with open("/proc/%d/comm" % pid) as f:
                found.append(f.read().strip())
        except OSError:
            pass
    return found


def test_f7_runs_the_environment_in_a_dosbox_window(binary, programs):
    launch = DosLaunch(binary, programs)
    # Waits six seconds after recording, so that its window can be seen on a loaded machine.
    launch.install("SLOWQB.EXE", "QB.EXE")
    x = XServer()
    try:
        with launch.session(env={"DISPLAY": x.display, "TOVA_DOS_WINDOW": "1"}) as tmux:
            wait_for_qb_screen(tmux)
            tmux.wait_until(lambda: highlighted_row(tmux) == 4, what="the highlight on /RUN")
            # /B (row 6) on: the settings' command line is "QB /B".
            move_to(tmux, 6)
            toggle(tmux, 4, "ON ")
            tmux.send_when_waiting("F7")
            tmux.wait_for(r"Running D:\\QB45\\QB\.EXE in the DOSBox window \. \. \.", LONG_S)
            wait_reporting(tmux, x, lambda: "DOSBox" in x.window_names(), "the DOSBox window")
            wait_reporting(tmux, x, lambda: os.path.exists(launch.args), "QB to run")
            rows = wait_for_qb_screen(tmux)
            assert "Press any key" not in "\n".join(rows), "\n".join(rows)
            recorded = launch.recorded()
            assert recorded["TAIL"] == "[ /B]", recorded
            assert recorded["CWD"] == "C:\\TOVA", recorded
            assert recorded["PROG"] == "D:\\QB45\\QB.EXE", recorded
            assert "DOSBox" not in x.window_names()
            assert tmux.descendants() == [], tmux.descendants()
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        x.close()
        launch.cleanup()


def test_ctrl_c_stops_dosbox(binary, programs):
    launch = DosLaunch(binary, programs)
    # Waits for a key in the DOSBox window, which never comes.
    launch.install("WAITKEY.COM", "QB.COM")
    x = XServer()
    try:
        with launch.session_in_a_shell(env={"DISPLAY": x.display,
                                               "TOVA_DOS_WINDOW": "1"}) as tmux:
            wait_for_qb_screen(tmux)
            pid = launch.pid(tmux)
            tmux.send_when_waiting("F7", pid=pid)
            wait_reporting(tmux, x, lambda: os.path.exists(launch.args), "QB to run")
            assert "dosbox" in dosbox_processes(tmux), dosbox_processes(tmux)
            # The line says which program runs, and ends there.
            rows = tmux.wait_for(lambda rows: RUNNING_QB_COM in (r.rstrip() for r in rows),
                                 LONG_S)
            assert LINE_FEED_GLYPH not in "".join(rows), "\n".join(rows)
            tmux.send_keys("C-c")
            rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
            assert "DOSBox was stopped with Ctrl-C" in "".join(rows), "\n".join(rows)
            assert "dosbox" not in dosbox_processes(tmux), dosbox_processes(tmux)
            tmux.send_when_waiting("Space", pid=pid)
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F10", pid=pid)
            tmux.wait_for(r"STATUS 0", LONG_S)
            launch.assert_tty_settings_as_found(tmux)
    finally:
        x.close()
        launch.cleanup()


def test_without_a_display_the_refusal_is_explained(binary, programs):
    launch = DosLaunch(binary, programs)
    launch.install("QB.EXE", "QB.EXE")
    try:
        with launch.session(env={"TOVA_DOS_WINDOW": "1"}) as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F7")
            rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
            text = "".join(rows)
            assert "DOSBox needs a display, and DISPLAY is not set" in text, "\n".join(rows)
            assert "Running" not in text, "\n".join(rows)
            assert tmux.descendants() == [], tmux.descendants()
            tmux.send_when_waiting("Space")
            wait_for_qb_screen(tmux)
            assert not os.path.exists(launch.args)
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
