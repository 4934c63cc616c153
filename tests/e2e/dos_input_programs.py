"""The DOS programs that read input as fast as they can, run by the launcher as QB.EXE in one
of the two ways of giving keys, and what they record: KEYLOG.COM's key count and keys, the mouse
reader's lines, the spinner's break; pastes as a terminal makes them."""

import os
import random
import shutil
import struct
import subprocess

from dos_sessions import DosLaunch, dosbox_pid
from x_server import XtermSession

# The two ways of giving keys, as the environment a launcher runs in gives them.
XTEST, BIOS = "XTEST", "BIOS buffer"
WAYS = (XTEST, BIOS)


class InputProgram(DosLaunch):
    """One of the input programs as QB.EXE, in one of the ways; its files land in C:\\TOVA."""

    def __init__(self, binary, programs, fake, way=XTEST):
        super().__init__(binary, programs)
        self.install(fake, "QB.EXE")
        self.way = way
        # The run's scratch folder in a TMPDIR of the case's own.
        self.tmp = os.path.join(self.base, "tmp")
        os.makedirs(self.tmp)

    def file(self, name):
        return os.path.join(self.home, name)

    def way_session(self, env=None):
        env = dict(env or {}, TMPDIR=self.tmp)
        if self.way == BIOS:
            # No Xvfb on the way: PATH holds only the environment, DOSBox is named.
            env.update({"PATH": self.qb_dir, "TOVA_DOSBOX": shutil.which("dosbox")})
        return self.session(env=env)

    def logged_keys(self):
        """KEYLOG.COM's keys, as the words INT 16h AH=10h gave."""
        with open(self.file("KEYLOG.BIN"), "rb") as f:
            data = f.read()
        return list(struct.unpack("<%dH" % (len(data) // 2), data))

    def mouse_lines(self):
        """MOUSE33.COM's record: (buttons, x, y) for each change."""
        try:
            with open(self.file("MOUSE.TXT")) as f:
                lines = f.read().split("\n")
        except OSError:
            return []
        return [tuple(int(field, 16) for field in line.split()) for line in lines
                if len(line.split()) == 3]


def keys_read(tmux):
    """The key count KEYLOG.COM shows, or -1 before it shows one."""
    row = tmux.screen_text().split("\n")[1][:5]
    return int(row) if row.isdigit() else -1


def paste(tmux, text):
    """Pastes `text` as a terminal would: bracketed when the pane asked for it."""
    tmux._tmux("set-buffer", "--", text)
    tmux._tmux("paste-buffer", "-p", "-r", "-t", tmux.target)


def paste_text(length):
    """Text as a listing gives it: words, capitals, digits, punctuation and line ends."""
    rng = random.Random(29)
    words = ["FOR", "I", "=", "1", "TO", "10:", "PRINT", "I;", "NEXT", "x$", '"Hello,', 'World!"',
             "(a", "+", "b)", "*", "2", "'", "REM", "aabbcc", "zz", "#3", "%", "&H1F", "~"]
    text = ""
    while len(text) < length:
        text += rng.choice(words) + ("\r" if rng.random() < 0.08 else " ")
    return text[:length]


def mouse_flags(tmux):
    """The pane's mouse modes: standard, button (drags), all motion, SGR."""
    return tmux.display("#{mouse_standard_flag}#{mouse_button_flag}#{mouse_all_flag}"
                        "#{mouse_sgr_flag}")


def dosbox_window_sizes(tmux):
    """The sizes ("640x480") of the windows on the X server of the DOSBox below the pane."""
    pid = dosbox_pid(tmux)
    if pid is None:
        return []
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            env = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
    except OSError:
        return []
    if b"DISPLAY" not in env:
        return []
    result = subprocess.run(["xwininfo", "-root", "-children", "-display", env[b"DISPLAY"]],
                            capture_output=True, text=True, timeout=30)
    return [field.split("+")[0] for line in result.stdout.splitlines()
            for field in line.split() if field[:1].isdigit() and "x" in field and "+" in field]


def wait_for_dosbox_window(tmux, width, height):
    """Waits for DOSBox's window to have taken a mode of width x height: SDL lets go of the
    buttons held when it sets its window's size, so a press it took just before is lost."""
    wanted = "%dx%d" % (width, height)
    tmux.wait_until(lambda: wanted in dosbox_window_sizes(tmux), 30,
                    "DOSBox's window at %s" % wanted)


def cell_of(line, height=200):
    """A mouse reader's line as (buttons, column, row) of the 80 x 25 cells the terminal shows:
    8 units a column, and the driver's `height` over 25 rows (8 units a row in text)."""
    buttons, x, y = line
    return buttons, x // 8, y * 25 // height


def wait_for_mouse(launch, session, wanted, after, what, height=200):
    """Waits for the reader to record `wanted` ((buttons, column, row), 0-based) after its line
    `after`; returns the line's index. `session`: the tmux session or the xterm."""
    found = []

    def seen():
        lines = [cell_of(line, height) for line in launch.mouse_lines()]
        found[:] = [i for i in range(after + 1, len(lines)) if lines[i] == wanted]
        return bool(found)
    try:
        session.wait_until(seen, what) if isinstance(session, XtermSession) else \
            session.wait_until(seen, 30, what)
    except AssertionError as failure:
        raise AssertionError("%s: %s, recorded %s" % (failure, wanted, [
            cell_of(line, height) for line in launch.mouse_lines()])) from None
    return found[0]


class DosXterm(XtermSession):
    """The launcher of `launch` (an InputProgram) in an xterm of 80 x 25 cells on `display`,
    with the fake environment on its PATH, as XtermSession has it otherwise."""

    def __init__(self, display, launch):
        self.start(display, launch.tova, launch.home, "tova-dos-xterm-%d" % os.getpid(),
                   {"DISPLAY": display, "PATH": launch.qb_dir + ":/usr/local/bin:/usr/bin:/bin",
                    "HOME": launch.base, "LANG": "C.UTF-8", "TMPDIR": launch.tmp,
                    "TOVA_DRIVES": "C=%s;D=%s" % (launch.drive_c, launch.drive_d)})

    def press(self, row, col, button=1):
        self.point(row, col)
        self.xdotool("mousedown", str(button))

    def release(self, row, col, button=1):
        self.point(row, col)
        self.xdotool("mouseup", str(button))
