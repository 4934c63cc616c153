"""F7 as a user meets it: the batch file runs the environment from the launcher's directory, then
brings the launcher back with the settings as last saved; a missing or DOS-only environment is
explained and waits for a key before the launcher comes back."""

import errno
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (LONG_S, QB_NAME, QBX_NAME, Launch, go_to,  # noqa: E402
                              highlighted_row, save, switch_value, toggle, wait_for_qb_screen)
from tmux_session import TmuxSession  # noqa: E402

BINARY = None


def run_failing_launch(binary, expected_line, prepare=None, path=None):
    """F7 where QB cannot run: the reason and the key prompt stay until a key, then the
    launcher is back."""
    launch = Launch(binary)
    try:
        if prepare:
            prepare(launch)
        with launch.session(path=path and path(launch)) as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F7")
            rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
            # A long path wraps the line: the rows run on into each other.
            text = "".join(rows)
            assert expected_line in text, "\n".join(rows)
            assert QB_NAME not in text, text
            tmux.send_when_waiting("Space")
            wait_for_qb_screen(tmux)
            assert os.path.exists(launch.batch_file())
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
            assert not os.path.exists(launch.batch_file())
    finally:
        launch.cleanup()


def write_dos_program(launch):
    with open(os.path.join(launch.bin, "qb.exe"), "wb") as f:
        f.write(b"MZ" + b"\0" * 62)


def signal_state(path):
    """The SigBlk and SigIgn masks a started program recorded from /proc/self/status."""
    with open(path) as f:
        return dict(line.split(":\t") for line in f.read().splitlines())


def as_user_bound_by_permissions(launch, argv):
    """`argv` run as "nobody" when the tests run as root, whom permissions do not bind; the
    launch's files become nobody's, and so does the home directory the session is to be given
    (launch.user_home), as a user's own home is theirs to read."""
    launch.user_home = os.path.join(launch.base, "home")
    os.makedirs(launch.user_home, exist_ok=True)
    if os.geteuid() != 0:
        return argv
    for root, dirs, files in os.walk(launch.base):
        for name in dirs + files:
            os.lchown(os.path.join(root, name), 65534, 65534)
    os.chown(launch.base, 65534, 65534)
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv


def run_launch_and_return(launch, argv, cwd, expected_pwd, read_script):
    """F7 with QB on PATH: QB runs in the launcher's directory and the launcher comes back; F10
    then removes the script, which `read_script` reads (None once it is gone), and ends with 0
    and no message."""
    with TmuxSession(argv, cwd=cwd, drives="C=" + launch.drive_c,
                     path=launch.bin + ":/usr/bin:/bin",
                     home=getattr(launch, "user_home", None)) as tmux:
        wait_for_qb_screen(tmux)
        tmux.send_when_waiting("F7")
        tmux.wait_until(lambda: os.path.exists(launch.record), LONG_S, "QB to run")
        rows = wait_for_qb_screen(tmux)
        assert "Bad command" not in "\n".join(rows), rows
        with open(launch.record) as f:
            assert f.read() == "%s\n" % expected_pwd
        script = read_script()
        assert script is not None and script.startswith(
            b"echo off\r\ncls\r\nQB\r\nC:\r\nCD\\TOVA") and script.endswith(b"\r\nTOVA"), script
        tmux.send_when_waiting("F10")
        assert tmux.wait_exit() == 0
        # No report of the launcher's (a sanitizer build may note things of its own).
        text = tmux._tmux("capture-pane", "-p", "-S", "-", "-t", tmux.target)
        assert "tova:" not in text and "cannot" not in text, text
        assert read_script() is None, "F10 left QBBAT.BAT behind"


def read_if_there(path, dir_fd=None):
    try:
        fd = os.open(path, os.O_RDONLY, dir_fd=dir_fd)
    except FileNotFoundError:
        return None
    with os.fdopen(fd, "rb") as f:
        return f.read()


class LaunchTest(unittest.TestCase):
    def test_launch_runs_script_and_comes_back(self):
        launch = Launch(BINARY)
        launch.add_qb_script()
        try:
            with launch.session() as tmux:
                wait_for_qb_screen(tmux)
                pid = tmux.pane_pid()
                # /B on and saved; /G on but not saved: the launch uses both, the launcher that
                # comes back shows only what was saved.
                tmux.wait_until(lambda: highlighted_row(tmux) == 4, what="the highlight on /RUN")
                go_to(tmux, 6)
                toggle(tmux, 4, "ON ")
                save(tmux, launch.tova)
                go_to(tmux, 7)
                toggle(tmux, 5, "ON ")
                tmux.send_when_waiting("F7")
                tmux.wait_until(lambda: os.path.exists(launch.record), LONG_S, "QB to run")
                rows = tmux.wait_for(lambda rows: QB_NAME in "\n".join(rows)
                                     and switch_value(rows, 4) == "ON "
                                     and switch_value(rows, 5) == "OFF", LONG_S)
                with open(launch.record) as f:
                    recorded = f.read()
                assert recorded == "%s\n[/B]\n[/G]\n" % os.path.realpath(launch.home), recorded
                with open(launch.batch_file(), "rb") as f:
                    script = f.read()
                assert script == (b"echo off\r\ncls\r\nQB /B /G\r\nC:\r\nCD\\TOVA\r\nTOVA"), script
                # The launcher replaced the interpreter: same process, nothing left below it.
                assert tmux.pane_pid() == pid
                assert not tmux.is_dead()
                assert tmux.descendants() == [], tmux.descendants()
                assert "Bad command" not in "\n".join(rows)
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
                assert not os.path.exists(launch.batch_file())
        finally:
            launch.cleanup()

    def test_qbx_launch_comes_back_in_saved_mode(self):
        launch = Launch(BINARY)
        launch.add_qb_script("qbx")
        try:
            with launch.session() as tmux:
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F9")
                tmux.wait_for(QBX_NAME)
                # The highlight starts on /AH; its value is on screen row 4, column 26.
                tmux.send_when_waiting("Enter")
                tmux.wait_for(lambda rows: rows[3][25:28] == "ON ")
                tmux.send_when_waiting("F7")
                tmux.wait_until(lambda: os.path.exists(launch.record), LONG_S, "QBX to run")
                # F9 was not saved: the launcher comes back on the QB screen.
                wait_for_qb_screen(tmux)
                with open(launch.record) as f:
                    assert f.read() == "%s\n[/AH]\n" % os.path.realpath(launch.home)
                with open(launch.batch_file("QBXBAT.BAT"), "rb") as f:
                    assert f.read() == b"echo off\r\ncls\r\nQBX /AH\r\nC:\r\nCD\\TOVA\r\nTOVA"
                assert not os.path.exists(launch.batch_file())
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
                assert not os.path.exists(launch.batch_file("QBXBAT.BAT"))
        finally:
            launch.cleanup()

    def test_script_that_cannot_be_written_ends_with_report(self):
        launch = Launch(BINARY)
        launch.add_qb_script()
        try:
            # A directory where the script goes cannot be opened for writing, whoever runs this.
            os.mkdir(launch.batch_file())
            with launch.session() as tmux:
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F7")
                assert tmux.wait_exit(LONG_S) == 1
                # The report is the last output; the pane's dead-notice may scroll it into history.
                text = tmux._tmux("capture-pane", "-p", "-S", "-", "-t", tmux.target)
                assert "QBBAT.BAT" in text and os.strerror(errno.EISDIR) in text, text
                assert not os.path.exists(launch.record)
                assert not tmux.flags()["alternate_on"]
        finally:
            launch.cleanup()

    def test_missing_environment_is_explained(self):
        run_failing_launch(BINARY, "Bad command or file name")

    def test_dos_environment_needs_emulator(self):
        # Only the PATH directory holding QB: no dosbox anywhere on it.
        run_failing_launch(BINARY, "DOS programs need a DOS emulator: install the dosbox package",
                           write_dos_program, path=lambda launch: launch.bin)

    def test_started_programs_get_no_blocked_or_ignored_signal(self):
        """The interpreter ignores Ctrl-C while a host program runs and blocks the signals it waits
        for while DOSBox runs; neither may reach the program, which Ctrl-C or SIGTERM must stop."""
        # Written whole and renamed into place: the stand-in DOSBox is started twice (once to be
        # asked for its configuration), and a reader must never see the second write half done.
        record = ("grep -E '^Sig(Blk|Ign)' /proc/self/status | tr -d ' ' > '%s.new' "
                  "&& mv '%s.new' '%s'\n")
        for kind in ("host program", "DOSBox"):
            launch = Launch(BINARY)
            try:
                env = None
                if kind == "host program":
                    with open(os.path.join(launch.bin, "QB"), "w") as f:
                        f.write("#!/bin/sh\n" + record % ((launch.record,) * 3))
                    os.chmod(os.path.join(launch.bin, "QB"), 0o755)
                else:
                    write_dos_program(launch)
                    # Stands in for DOSBox: it records and ends without running the program.
                    dosbox = os.path.join(launch.base, "dosbox")
                    with open(dosbox, "w") as f:
                        f.write("#!/bin/sh\n" + record % ((launch.record,) * 3))
                    os.chmod(dosbox, 0o755)
                    env = {"TOVA_DOSBOX": dosbox, "SDL_VIDEODRIVER": "dummy"}
                with launch.session(env=env) as tmux:
                    wait_for_qb_screen(tmux)
                    tmux.send_when_waiting("F7")
                    tmux.wait_until(lambda: os.path.exists(launch.record)
                                    and os.path.getsize(launch.record) > 0, LONG_S, kind)
                    state = signal_state(launch.record)
                    assert state == {"SigBlk": "0" * 16, "SigIgn": "0" * 16}, (kind, state)
                    if kind == "DOSBox":
                        tmux.wait_for(r"DOSBox failed to start", LONG_S)
                        tmux.send_when_waiting("Space")
                    wait_for_qb_screen(tmux)
                    tmux.send_when_waiting("F10")
                    assert tmux.wait_exit() == 0
            finally:
                launch.cleanup()

    def test_the_interpreter_shows_controls_in_names_as_glyphs(self):
        """A PATH directory whose name sets the window title and turns mouse reporting on: the
        interpreter's error quotes it with the console's glyphs, and the terminal is left alone."""
        launch = Launch(BINARY)
        try:
            hostile = os.path.join(launch.base, "bin\x1b]2;owned\x07\x1b[?1000h")
            os.makedirs(hostile)
            # Neither a DOS program nor executable: the error names its host file (a DOS
            # program's would name it by its DOS name alone).
            with open(os.path.join(hostile, "qb.exe"), "wb") as f:
                f.write(b"not a program")
            with launch.session(path=hostile) as tmux:
                wait_for_qb_screen(tmux)
                title = tmux.display("#{pane_title}")
                tmux.send_when_waiting("F7")
                rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                text = "".join(rows)
                assert "bin\u2190]2;owned\u2022\u2190[?1000h/qb.exe" in text, "\n".join(rows)
                assert tmux.display("#{pane_title}") == title
                flags = tmux.flags()
                assert not any(flags[f] for f in ("mouse_standard_flag", "mouse_button_flag",
                                                  "mouse_any_flag", "mouse_sgr_flag")), flags
                tmux.send_when_waiting("Space")
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
                assert "owned" not in tmux.display("#{pane_title}")
        finally:
            launch.cleanup()

    def test_launch_from_a_directory_that_cannot_be_listed(self):
        launch = Launch(BINARY)
        launch.add_qb_script()
        try:
            argv = as_user_bound_by_permissions(launch, [launch.tova])
            os.chmod(launch.home, 0o311)
            run_launch_and_return(launch, argv, launch.home, os.path.realpath(launch.home),
                                  lambda: read_if_there(launch.batch_file()))
        finally:
            os.chmod(launch.home, 0o755)
            launch.cleanup()

    def test_f10_that_cannot_delete_a_script_names_it_and_fails(self):
        launch = Launch(BINARY)
        try:
            with open(launch.batch_file(), "w") as f:
                f.write("echo off\r\n")
            argv = as_user_bound_by_permissions(launch, [launch.tova])
            os.chmod(launch.home, 0o555)
            with TmuxSession(argv, cwd=launch.home, drives="C=" + launch.drive_c,
                             home=launch.user_home) as tmux:
                wait_for_qb_screen(tmux)
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 1
                # The report is the last output; the pane's dead-notice may scroll it into history.
                text = tmux._tmux("capture-pane", "-p", "-S", "-", "-t", tmux.target)
                assert "tova: cannot delete QBBAT.BAT: %s" % os.strerror(errno.EACCES) in text, text
            assert os.path.exists(launch.batch_file())
        finally:
            os.chmod(launch.home, 0o755)
            launch.cleanup()

    def test_launch_from_a_directory_beyond_the_path_limit(self):
        launch = Launch(BINARY)
        launch.add_qb_script()
        try:
            # Built one name at a time: the whole path is more than the host takes.
            name = "Launcher directory " + "x" * 100
            depth = os.pathconf("/", "PC_PATH_MAX") // len(name) + 1
            fd = os.open(launch.home, os.O_RDONLY | os.O_DIRECTORY)
            for _ in range(depth):
                os.mkdir(name, dir_fd=fd)
                inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = inner
            with open(BINARY, "rb") as source:
                image = source.read()
            out = os.open("tova", os.O_WRONLY | os.O_CREAT, 0o755, dir_fd=fd)
            os.write(out, image)
            os.close(out)
            deep = os.path.realpath(launch.home) + ("/" + name) * depth
            argv = [sys.executable, "-c",
                    "import os\nfor _ in range(%d): os.chdir(%r)\nos.execv('./tova', ['./tova'])"
                    % (depth, name)]
            try:
                run_launch_and_return(launch, argv, launch.home, deep,
                                      lambda: read_if_there("QBBAT.BAT", dir_fd=fd))
            finally:
                os.close(fd)
        finally:
            # Too deep for a removal by paths.
            subprocess.run(["rm", "-rf", launch.base], check=False)


if __name__ == "__main__":
    case_runner.main(["BINARY"])
