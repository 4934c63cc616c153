"""F7 in TOVA's own terminal with DOSBox 0.74's start-up logo cut short, and with it left where
the cut would not be safe (a DOSBox that ignores SIGINT, one that is not 0.74, one started
through a wrapper): the program's screen, its keys and its end are as they always were, and
DOSBox's log says what became of the logo.

    dosbox_logo_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dosbox_test import dosbox_log  # noqa: E402
from dosbox_terminal_test import (KeyScreen, assert_known_screen, quit_tova,  # noqa: E402
                                  run_qb, wait_for_key_screen)
from launch_test import LONG_S, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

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
    assert_known_screen(tmux)
    tmux.send_keys("x")
    tmux.wait_for(lambda rows: rows[12].startswith("KEY 2D 78 00"), LONG_S)
    tmux.send_keys("Escape")
    wait_for_qb_screen(tmux)
    assert launch.recorded_keys() == ["2D 78 00", "01 1B 00"], launch.recorded_keys()
    log = dosbox_log(tmux)
    quit_tova(tmux)
    return log


def logo_lines(log):
    return [line for line in log.splitlines() if line.startswith("tova: DOSBox's start-up logo")]


def test_dosbox_074s_logo_is_cut_for_both_key_ways_and_a_launcher_that_ignores_sigint(binary,
                                                                                    programs):
    dosbox = shutil.which("dosbox")
    cases = [
        ("keys through XTEST", None, None),
        # Started as a background job is: SIGINT ignored. DOSBox gets it at its default all the
        # same.
        ("a launcher that ignores SIGINT", ["/bin/sh", "-c", "trap '' INT; exec \"$0\""], None),
        # No Xvfb on the way: PATH holds only the environment, DOSBox is named.
        ("keys through the BIOS", None, {"TOVA_DOSBOX": dosbox}),
    ]
    for what, shell, env in cases:
        launch = KeyScreen(binary, programs)
        argv = shell and shell + [launch.tova]
        try:
            session = (launch.session(argv=argv) if env is None else TmuxSession(
                [launch.tova], cwd=launch.home, path=launch.qb_dir, env=env,
                drives="C=%s;D=%s" % (launch.drive_c, launch.drive_d)))
            with session as tmux:
                log = run_keys_and_end(launch, tmux)
            assert logo_lines(log) == [CUT], (what, log)
        finally:
            launch.cleanup()


def test_a_dosbox_that_ignores_sigint_keeps_its_logo(binary, programs):
    # Every program of the run, DOSBox among them, starts with SIGINT ignored.
    launch = KeyScreen(binary, programs)
    env = {"LD_PRELOAD": os.path.join(programs, "ignore_sigint.so"),
           "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}
    try:
        with launch.session(env=env) as tmux:
            log = run_keys_and_end(launch, tmux)
        assert logo_lines(log) == [LEFT + "DOSBox ignores SIGINT"], log
    finally:
        launch.cleanup()


def test_a_dosbox_that_is_not_074_or_is_behind_a_wrapper_keeps_its_logo(binary, programs):
    dosbox = shutil.which("dosbox")
    cases = [
        # Says it is another version, and is DOSBox 0.74 all the same.
        ('[ "$1" = -version ] && { echo "DOSBox version 0.75-1, copyright"; exit 0; }\n'
         'exec "%s" "$@"\n' % dosbox, "not DOSBox 0.74"),
        # Says it is 0.74 (the program it starts answers), and is a shell until it execs.
        ('exec "%s" "$@"\n' % dosbox, "DOSBox was started through another program"),
    ]
    for body, reason in cases:
        launch = KeyScreen(binary, programs)
        try:
            with launch.session(env={"TOVA_DOSBOX": wrapper(launch, body)}) as tmux:
                log = run_keys_and_end(launch, tmux)
            assert logo_lines(log) == [LEFT + reason], (reason, log)
        finally:
            launch.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
