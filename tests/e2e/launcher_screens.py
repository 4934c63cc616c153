"""The launcher's screens as the cases read and drive them: the titles and prompts, where the QB
screen's parameters and their values are, the highlight and the lists' bars; and the launcher set
up on temporary drives, ready to start in a session.

Screen rows and columns here are 1-based, as the launcher's windows count them, unless a name
says otherwise."""

import os
import shutil
import tempfile

from tmux_session import DEFAULT_TIMEOUT_S, TmuxSession, copy_binary

# A launch starts two programs and the launcher twice; CI machines are slow.
LONG_S = 30.0

# The screens' names, and their titles as the window frames show them.
QB_NAME = "TOVA for QuickBasic 4.5"
QBX_NAME = "TOVA for Basic 7.1 PDS"
QB_TITLE = "[%s]" % QB_NAME
QBX_TITLE = "[%s]" % QBX_NAME
DRIVE_PROMPT = "Use the space bar or enter key to mark the drive you want."
DIRECTORY_PROMPT = "Use the space bar or enter key to mark the directory you want."
MARK = "\u221a"

# Screen rows of the QB screen's parameters (window row + 2) and the column of their values.
RUN_ROW, PROGRAM_ROW, BUFFER_ROW, LIBRARY_ROW, CMD_ROW = 4, 5, 10, 12, 15
MASK_ROW, PROGRAM_DIR_ROW = 18, 19
VALUE_COL = 30
# The columns where the items of the drive, directory and file lists begin.
DRIVE_ITEMS, DIRECTORY_ITEMS, FILE_ITEMS = 36, 7, 32
# The lists' frames begin on screen row 5, their first entries on row 6.
FIRST_ITEM_ROW = 6
LIGHT_GREY, MAGENTA = 7, 5


def wait_for_qb_screen(tmux, timeout=LONG_S):
    return tmux.wait_for(lambda rows: QB_NAME in "\n".join(rows), timeout)


def switch_value(rows, row):
    """The value shown for the QB screen's parameter on window row `row` (column 20)."""
    return rows[2 + row - 1][29:32]


def value(rows, row, width):
    """The `width` characters of the value on screen row `row`."""
    return rows[row - 1][VALUE_COL - 1:VALUE_COL - 1 + width]


def highlighted_row(tmux):
    """The screen row whose QB label carries the highlight, or None: the label's first cell
    (column 12) then has a background other than the window's (column 11)."""
    for number, cells in enumerate(tmux.capture_cells(), start=1):
        if 4 <= number <= 15 and cells[11].style.bg != cells[10].style.bg:
            return number
    return None


def reversed_row(tmux):
    """The screen row whose label (from column 12) is reversed: the highlight in black and
    white."""
    for number, cells in enumerate(tmux.capture_cells(), start=1):
        if 4 <= number <= 15 and cells[11].style.reverse:
            return number
    return None


def go_to(tmux, screen_row, highlighted=highlighted_row):
    """Moves the QB screen's highlight, as `highlighted` finds it, to `screen_row` the short way
    round the ring."""
    while highlighted(tmux) != screen_row:
        before = highlighted(tmux)
        assert before is not None, "no highlight:\n" + tmux.screen_text()
        tmux.send_when_waiting("Down" if before < screen_row else "Up")
        tmux.wait_until(lambda: highlighted(tmux) != before, what="the highlight to move")


def toggle(tmux, window_row, want):
    """Enter on the highlighted switch, until it shows `want`."""
    tmux.send_when_waiting("Enter")
    tmux.wait_for(lambda rows: switch_value(rows, window_row) == want)


def edit(tmux, screen_row, text):
    """Enter on the row, then `text` typed into the editor that opens over its value."""
    tmux.send_when_waiting("Enter")
    tmux.wait_until(lambda: tmux.capture_cells()[screen_row - 1][VALUE_COL - 1].style.bg
                    == MAGENTA, LONG_S, "the editor")
    tmux.send_literal(text)
    tmux.send_keys("Enter")


def save(tmux, executable):
    """F6, until the launcher has saved into `executable`."""
    # Saving renames a new copy over the executable.
    before = os.stat(executable).st_ino
    tmux.send_when_waiting("F6")
    tmux.wait_until(lambda: os.stat(executable).st_ino != before, LONG_S, "the save")


def bar(tmux, items_col):
    """The screen row of the list's bar (black on light grey) and the text of its entry, or
    (None, None). The instruction window above the list is light grey too."""
    for number, cells in enumerate(tmux.capture_cells(), start=1):
        if number >= FIRST_ITEM_ROW and cells[items_col - 1].style.bg == LIGHT_GREY:
            text = "".join(c.char for c in cells[items_col - 1:])
            # Up to the menu's right frame (or scroll bar).
            return number, text.split("\u2551")[0].split("\u2591")[0].rstrip()
    return None, None


def pick_from_list(tmux, prompt, items_col, entry):
    """Marks `entry` in the list that `prompt` introduces and closes the list with Esc. The list
    keeps its bar from one list to the next, so Home first."""
    tmux.wait_for(prompt, LONG_S)
    tmux.send_keys("Home")
    tmux.wait_until(lambda: bar(tmux, items_col)[0] == FIRST_ITEM_ROW, LONG_S, "the first entry")
    while bar(tmux, items_col)[1].split()[:len(entry.split())] != entry.split():
        before = bar(tmux, items_col)[0]
        tmux.send_keys("Down")
        tmux.wait_until(lambda: bar(tmux, items_col)[0] != before, what="the bar to move")
    tmux.send_keys("Space")
    tmux.wait_until(lambda: bar(tmux, items_col)[1].endswith(MARK), what="the mark")
    tmux.send_keys("Escape")
    tmux.wait_for(lambda rows: prompt not in "\n".join(rows), LONG_S)


def open_drive_list(tmux, timeout=DEFAULT_TIMEOUT_S):
    """F4 on the launcher's QB screen; returns the rows once the drive list shows up to drive D."""
    tmux.wait_for(lambda r: QB_TITLE in r[1], timeout)
    tmux.send_when_waiting("F4")
    return tmux.wait_for(lambda r: DRIVE_PROMPT in r[1] and "Drive D" in r[8], timeout)


def launcher_on_two_drives(binary, base, directories):
    """A session of a copy of `binary` in C:\\TOVA, with C: at `base`/c and D: at `base`/d, which
    holds `directories` (paths relative to D:)."""
    home = os.path.join(base, "c", "TOVA")
    data = os.path.join(base, "d")
    os.makedirs(home)
    for name in directories:
        os.makedirs(os.path.join(data, name))
    return TmuxSession([copy_binary(binary, home, "tova")], cwd=home,
                       drives="C=%s;D=%s" % (os.path.join(base, "c"), data))


class Launch:
    """A launcher copied to C:\\TOVA of a temporary drive C:, and a PATH directory outside it."""

    def __init__(self, binary):
        self.base = tempfile.mkdtemp(prefix="tova-launch-")
        self.drive_c = os.path.join(self.base, "c")
        self.home = os.path.join(self.drive_c, "TOVA")
        self.bin = os.path.join(self.base, "bin")
        os.makedirs(self.home)
        os.makedirs(self.bin)
        self.tova = copy_binary(binary, self.home, "tova")
        self.record = os.path.join(self.base, "record")

    def add_qb_script(self, name="QB"):
        """A host program `name` on PATH that records where it ran and its arguments."""
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n"
                    "pwd -P > '%s'\n"
                    "for a in \"$@\"; do printf '[%%s]\\n' \"$a\" >> '%s'; done\n"
                    "exit 0\n" % (self.record, self.record))
        os.chmod(path, 0o755)

    def session(self, path=None, env=None):
        return TmuxSession([self.tova], cwd=self.home, drives="C=" + self.drive_c,
                           path=path or self.bin + ":/usr/bin:/bin", env=env)

    def batch_file(self, name="QBBAT.BAT"):
        return os.path.join(self.home, name)

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)
