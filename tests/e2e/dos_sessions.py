"""DOS sessions as the cases set them up and watch them: the launcher on drive C: with a fake DOS
environment on drive D:, DOSBox's log for a failure's report, and the DOSBox processes below the
pane."""

import contextlib
import os
import shutil
import tempfile

from launcher_screens import LONG_S, wait_for_qb_screen
from processes import comm_of, process_running, reading_terminal
from tmux_session import TmuxSession, copy_binary


def dosbox_user_home(home, drive_c):
    """HOME of a DOSBox 0.74 user whose configuration's [autoexec] mounts C: on `drive_c` (as
    DOSBox's own comment there suggests) and puts C:\\QB45 on PATH."""
    os.makedirs(os.path.join(home, ".dosbox"), exist_ok=True)
    with open(os.path.join(home, ".dosbox", "dosbox-0.74-3.conf"), "w") as f:
        f.write("[sdl]\nfullscreen=false\n\n[autoexec]\n# Lines in this section will be run at "
                "startup.\nmount c %s\nPATH Z:\\;C:\\QB45\nc:\n" % drive_c)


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
        """The fake DOS program `fake` as D:\\QB45\\`name`."""
        shutil.copy(os.path.join(self.programs, fake), os.path.join(self.qb_dir, name))

    def session(self, env=None, argv=None, rows=25):
        return TmuxSession(argv or [self.tova], cwd=self.home, rows=rows,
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
        tmux.wait_until(lambda: process_running(self.tova, tmux.pane_pid()) is not None, LONG_S,
                        "the launcher to start")
        return process_running(self.tova, tmux.pane_pid())

    def assert_tty_settings_as_found(self, tmux):
        tmux.wait_written(self.settings[1], LONG_S)
        with open(self.settings[0]) as before, open(self.settings[1]) as after:
            found, left = before.read(), after.read()
        assert found == left, "tty settings changed: %r, then %r" % (found, left)

    def recorded(self):
        """The fields the fake program wrote to ARGS.TXT, "KEY=VALUE" a line."""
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


def wait_reporting(tmux, predicate, what, x=None):
    """Waits for what DOSBox should bring about; a timeout reports the pane, DOSBox's log and
    what became of the X server `x` (when DOSBox has one of the case's)."""
    try:
        tmux.wait_until(predicate, LONG_S, what)
    except AssertionError as failure:
        report = "%s\n%s\nDOSBox's log:\n%s" % (failure, tmux.screen_text(), dosbox_log(tmux))
        if x is not None:
            report += "\n" + x.state()
        raise AssertionError(report) from None


def dosbox_processes(tmux):
    """The command names of the processes below the pane."""
    return [name for name in map(comm_of, tmux.descendants()) if name != "(gone)"]


def dosbox_pid(tmux):
    """The DOSBox process below the pane, or None."""
    for pid in tmux.descendants():
        if comm_of(pid) == "dosbox":
            return pid
    return None


def run_qb(tmux):
    """F7 once TOVA's screen waits for a key."""
    wait_for_qb_screen(tmux)
    tmux.send_when_waiting("F7")


def wait_for_key_screen(launch, tmux):
    """The fake program running, and its known screen in the pane."""
    wait_reporting(tmux, lambda: os.path.exists(launch.keys), "QB to run")
    wait_for_known_screen(tmux)


def quit_tova(tmux):
    """F10 once TOVA waits for a key, and TOVA ends well."""
    tmux.send_when_waiting("F10")
    assert tmux.wait_exit() == 0


def end_qb_and_quit_tova(tmux):
    """Escape ends the fake program; TOVA comes back, and F10 ends it."""
    tmux.send_keys("Escape")
    wait_for_qb_screen(tmux)
    quit_tova(tmux)


class KeyScreen(DosLaunch):
    """The key-recording program as QB.EXE; its record, KEYS.TXT, lands in C:\\TOVA."""

    def __init__(self, binary, programs, fake="KEYQB.EXE"):
        super().__init__(binary, programs)
        self.install(fake, "QB.EXE")
        self.keys = os.path.join(self.home, "KEYS.TXT")
        # The scratch folders' parent, to see that none is left.
        self.tmp = os.path.join(self.base, "tmp")
        os.makedirs(self.tmp)

    def recorded_keys(self):
        """The keys read, "ss cc ff", the flags without the lock keys' bits (Ins toggles one)."""
        try:
            with open(self.keys, "rb") as f:
                text = f.read().decode("ascii")
        except OSError:
            return []
        return ["%s %02X" % (line[:5], int(line[6:8], 16) & 0x0F)
                for line in text.split("\r\n") if line]


def wait_for_known_screen(tmux):
    """The key-recording program's screen, drawn whole in the pane."""
    def drawn(rows):
        return rows[0].startswith("TOVA KEY SCREEN") and rows[24].endswith("*")
    return tmux.wait_for(drawn, LONG_S)


def scratch_folders(launch):
    """The run's scratch folders left in the launch's TMPDIR."""
    return [name for name in os.listdir(launch.tmp) if name.startswith("tova-dos-")]


def start_key_screen(launch, tmux):
    """F7, and the fake program's screen in the pane."""
    pid = launch.pid(tmux)
    tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
    tmux.send_keys("F7")
    wait_for_key_screen(launch, tmux)
    return pid


def kill_interpreter(tmux, pid, sig):
    """Sends `sig` to the interpreter running DOSBox: the shell sees it end of the signal, and
    DOSBox goes with it."""
    dosbox = dosbox_pid(tmux)
    tmux.kill(sig, pid)
    tmux.wait_for(r"STATUS %d" % (128 + sig), LONG_S)
    tmux.wait_until(lambda: not os.path.exists("/proc/%d" % dosbox), LONG_S, "DOSBox to end")


@contextlib.contextmanager
def key_screen_in_a_shell(binary, programs):
    """TOVA in a shell, F7 pressed and the fake program's screen shown: the launch, the session
    and TOVA's pid. The launch is cleaned up after, whatever happened."""
    launch = KeyScreen(binary, programs)
    try:
        with launch.session_in_a_shell(env={"TMPDIR": launch.tmp}) as tmux:
            wait_for_qb_screen(tmux)
            yield launch, tmux, start_key_screen(launch, tmux)
    finally:
        launch.cleanup()
