"""F7 in TOVA's own terminal with DOSBox 0.74's start-up logo cut short, and with it left where
the cut would not be safe (a DOSBox that ignores SIGINT, one that is not 0.74, one started
through a wrapper): the program's screen, its keys and its end are as they always were, and
DOSBox's log says what became of the logo.

    dosbox_logo_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import (KeyScreen, dosbox_log, quit_tova, run_qb,  # noqa: E402
                          wait_for_key_screen)
from launcher_screens import LONG_S, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

BINARY = None
PROGRAMS = None

CUT = "tova: DOSBox's start-up logo cut short"
LEFT = "tova: DOSBox's start-up logo left: "


def wrapper(launch, body):
    """A script standing in for DOSBox, `body` after its "#!" line."""
    path = os.path.join(launch.base, "my-dosbox")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def run_keys_and_end(launch, tmux):
    """F7; the known screen, a key, and Escape ending the program, as always; then the log."""
    run_qb(tmux)
    wait_for_key_screen(launch, tmux)
    tmux.send_keys("x")
    tmux.wait_for(lambda rows: rows[12].startswith("KEY 2D 78 00"), LONG_S)
    tmux.send_keys("Escape")
    wait_for_qb_screen(tmux)
    assert launch.recorded_keys() == ["2D 78 00", "01 1B 00"], launch.recorded_keys()
    log = dosbox_log(tmux)
    quit_tova(tmux)
    return [line for line in log.splitlines() if line.startswith("tova: DOSBox's start-up logo")]


class DosboxLogoTest(unittest.TestCase):
    def run_case(self, what, expected, argv=None, env=None, path=None):
        launch = KeyScreen(BINARY, PROGRAMS)
        self.addCleanup(launch.cleanup)
        if callable(env):
            env = env(launch)
        if path is None:
            session = launch.session(env=env, argv=argv and argv + [launch.tova])
        else:
            session = TmuxSession([launch.tova], cwd=launch.home, path=path(launch), env=env,
                                  drives="C=%s;D=%s" % (launch.drive_c, launch.drive_d))
        with session as tmux:
            self.assertEqual(run_keys_and_end(launch, tmux), [expected], what)

    def test_dosbox_074s_logo_is_cut_for_both_key_ways_and_a_launcher_ignoring_sigint(self):
        self.run_case("keys through XTEST", CUT)
        # Started as a background job is: SIGINT ignored. DOSBox gets it at its default all the
        # same.
        self.run_case("a launcher that ignores SIGINT", CUT,
                      argv=["/bin/sh", "-c", "trap '' INT; exec \"$0\""])
        # No Xvfb on the way: PATH holds only the environment, DOSBox is named.
        self.run_case("keys through the BIOS", CUT, env={"TOVA_DOSBOX": shutil.which("dosbox")},
                      path=lambda launch: launch.qb_dir)

    def test_a_dosbox_that_ignores_sigint_keeps_its_logo(self):
        # Every program of the run, DOSBox among them, starts with SIGINT ignored.
        self.run_case("SIGINT ignored", LEFT + "DOSBox ignores SIGINT",
                      env={"LD_PRELOAD": os.path.join(PROGRAMS, "ignore_sigint.so"),
                           "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"})

    def test_a_dosbox_that_is_not_074_or_is_behind_a_wrapper_keeps_its_logo(self):
        dosbox = shutil.which("dosbox")
        # Says it is another version, and is DOSBox 0.74 all the same.
        other = ('[ "$1" = -version ] && { echo "DOSBox version 0.75-1, copyright"; exit 0; }\n'
                 'exec "%s" "$@"\n' % dosbox)
        self.run_case("another version", LEFT + "not DOSBox 0.74",
                      env=lambda launch: {"TOVA_DOSBOX": wrapper(launch, other)})
        # Says it is 0.74 (the program it starts answers), and is a shell until it execs.
        forwarding = 'exec "%s" "$@"\n' % dosbox
        self.run_case("a wrapper", LEFT + "DOSBox was started through another program",
                      env=lambda launch: {"TOVA_DOSBOX": wrapper(launch, forwarding)})


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
