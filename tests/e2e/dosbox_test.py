"""F7 with a DOS environment in the DOSBox window (TOVA_DOS_WINDOW=1). Under a real X server
(Xvfb, DISPLAY set, no dummy video driver) DOSBox opens its window, the fake QB.EXE on drive D:
in PATH runs with the settings' command line from the launcher's directory, and TOVA is back in
the pane; Ctrl-C in the pane stops DOSBox (neither it nor what is typed there is echoed), and the
tty's settings are as they were at the end; without a display the refusal is explained and TOVA is
back after a key.

    dosbox_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import DosLaunch, dosbox_processes, wait_reporting  # noqa: E402
from launcher_screens import (LONG_S, go_to, highlighted_row, toggle,  # noqa: E402
                              wait_for_qb_screen)
from x_server import XServer  # noqa: E402

BINARY = None
PROGRAMS = None
RUNNING_QB_COM = "Running D:\\QB45\\QB.COM in the DOSBox window . . ."
# How a line feed that reached the interpreter's output filter would show.
LINE_FEED_GLYPH = "\u25d9"


class DosboxTest(unittest.TestCase):
    def test_f7_runs_the_environment_in_a_dosbox_window(self):
        launch = DosLaunch(BINARY, PROGRAMS)
        # Waits six seconds after recording, so that its window can be seen on a loaded machine.
        launch.install("SLOWQB.EXE", "QB.EXE")
        x = XServer()
        try:
            with launch.session(env={"DISPLAY": x.display, "TOVA_DOS_WINDOW": "1"}) as tmux:
                wait_for_qb_screen(tmux)
                tmux.wait_until(lambda: highlighted_row(tmux) == 4, what="the highlight on /RUN")
                # /B (row 6) on: the settings' command line is "QB /B".
                go_to(tmux, 6)
                toggle(tmux, 4, "ON ")
                tmux.send_when_waiting("F7")
                tmux.wait_for(r"Running D:\\QB45\\QB\.EXE in the DOSBox window \. \. \.", LONG_S)
                wait_reporting(tmux, lambda: "DOSBox" in x.window_names(), "the DOSBox window", x)
                wait_reporting(tmux, lambda: os.path.exists(launch.args), "QB to run", x)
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

    def test_ctrl_c_stops_dosbox(self):
        launch = DosLaunch(BINARY, PROGRAMS)
        # Waits for a key in the DOSBox window, which never comes.
        launch.install("WAITKEY.COM", "QB.COM")
        x = XServer()
        try:
            with launch.session_in_a_shell(env={"DISPLAY": x.display,
                                                   "TOVA_DOS_WINDOW": "1"}) as tmux:
                wait_for_qb_screen(tmux)
                pid = launch.pid(tmux)
                tmux.send_when_waiting("F7", pid=pid)
                wait_reporting(tmux, lambda: os.path.exists(launch.args), "QB to run", x)
                assert "dosbox" in dosbox_processes(tmux), dosbox_processes(tmux)
                # The line says which program runs, and ends there.
                rows = tmux.wait_for(lambda rows: RUNNING_QB_COM in (r.rstrip() for r in rows),
                                     LONG_S)
                assert LINE_FEED_GLYPH not in "".join(rows), "\n".join(rows)
                # Keys typed into the pane meanwhile are not echoed there, nor is Ctrl-C as
                # "^C" before the sentence.
                tmux.send_literal("abc")
                tmux.send_keys("C-c")
                rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                ended = "QB.COM ended: DOSBox was stopped with Ctrl-C"
                assert any(r.startswith(ended) for r in rows), "\n".join(rows)
                assert "abc" not in "".join(rows), "\n".join(rows)
                assert "dosbox" not in dosbox_processes(tmux), dosbox_processes(tmux)
                tmux.send_when_waiting("Space", pid=pid)
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F10", pid=pid)
                tmux.wait_for(r"STATUS 0", LONG_S)
                launch.assert_tty_settings_as_found(tmux)
        finally:
            x.close()
            launch.cleanup()

    def test_without_a_display_the_refusal_is_explained(self):
        launch = DosLaunch(BINARY, PROGRAMS)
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
