"""F7 with a DOS environment in TOVA's own terminal, with DISPLAY unset: the fake QB.EXE's
screen shows in the pane cell for cell, the keys typed there reach it with their scan codes and
shift state, its end brings TOVA back; the stop key and a killed DOSBox leave a sane terminal
and nothing behind.

    dosbox_terminal_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import re
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import (DosLaunch, KeyScreen, dosbox_pid, dosbox_processes,  # noqa: E402
                          end_qb_and_quit_tova, key_screen_in_a_shell, kill_interpreter,
                          quit_tova, run_qb, scratch_folders, wait_for_key_screen,
                          wait_for_known_screen, wait_reporting)
from launcher_screens import LONG_S, wait_for_qb_screen  # noqa: E402
from processes import comm_of, gone, reading_terminal  # noqa: E402

BINARY = None
PROGRAMS = None

# Terminal colour numbers (256 colours) of the VGA attributes the fake program draws with.
BLUE, RED, GREY, YELLOW, WHITE, BRIGHT_GREEN, BRIGHT_WHITE = 4, 1, 7, 11, 7, 10, 15

# What the fake program draws: (row, column, text, foreground, background), 0-based.
KNOWN_SCREEN = [
    (0, 0, "TOVA KEY SCREEN", YELLOW, BLUE),
    (2, 10, "RED ON GREY", RED, GREY),
    (5, 20, "\u2554\u2550\u2550\u2557", BRIGHT_WHITE, 0),
    (24, 79, "*", BRIGHT_GREEN, 0),
    (7, 0, "BLINK", BRIGHT_WHITE, RED),
]


def assert_known_screen(tmux):
    cells = tmux.capture_cells()
    for row, col, text, fg, bg in KNOWN_SCREEN:
        for i, ch in enumerate(text):
            cell = cells[row][col + i]
            assert cell.char == ch, (row, col + i, cell, text)
            assert cell.style.fg == fg and (cell.style.bg or 0) == bg, (row, col + i, cell.style)
    assert cells[7][0].style.blink, cells[7][0].style
    # Everything else is blank.
    known = {(row, col + i) for row, col, text, _, _ in KNOWN_SCREEN for i in range(len(text))}
    for row in range(25):
        for col in range(80):
            if (row, col) not in known:
                assert cells[row][col].char == " ", (row, col, cells[row][col])
    cursor = tmux.display("#{cursor_y} #{cursor_x} #{cursor_flag}")
    assert cursor == "10 40 1", cursor


def fkeys(prefix, first_scan, flags):
    """F1..F12 with a modifier: their tmux names and what the program records."""
    f11 = {0: 0x85, 2: 0x87, 4: 0x89, 8: 0x8B}[flags]
    scans = [first_scan + n for n in range(10)] + [f11, f11 + 1]
    return [("%sF%d" % (prefix, n + 1), "%02X 00 %02X" % (scan, flags))
            for n, scan in enumerate(scans)]


def grey(prefix, scans, character, flags):
    names = ("Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC")
    return [(prefix + name, "%02X %s %02X" % (scan, character, flags))
            for name, scan in zip(names, scans)]


# Each group of keys typed at once, by tmux name (a literal text when it starts with "="), and
# what the program reads for each: scan code, character, shift flags.
KEY_GROUPS = [
    [("=a", "1E 61 00"), ("=Z", "2C 5A 02"), ("=5", "06 35 00"),
     ("=%", "06 25 02"), ("=,", "33 2C 00"), ("=/", "35 2F 00")],
    [("Enter", "1C 0D 00"), ("Tab", "0F 09 00"), ("BTab", "0F 00 02"), ("BSpace", "0E 08 00")],
    grey("", (0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53), "E0", 0),
    grey("S-", (0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53), "E0", 2),
    grey("C-", (0x8D, 0x91, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93), "E0", 4),
    fkeys("", 0x3B, 0),
    fkeys("S-", 0x54, 2),
    fkeys("C-", 0x5E, 4),
    fkeys("M-", 0x68, 8),
    [("C-a", "1E 01 04"), ("C-z", "2C 1A 04"), ("M-a", "1E 00 08"), ("M-z", "2C 00 08"),
     ("C-\\", "00 00 04")],
    # The keypad in application mode: the PC keypad's keys with Num Lock on, "/" a grey key.
    [("KP2", "50 32 00"), ("KP7", "47 37 00"), ("KP/", "E0 2F 00"), ("KP*", "37 2A 00"),
     ("=2", "03 32 00")],
]


def type_keys(tmux, keys):
    for name, _ in keys:
        if name.startswith("="):
            tmux.send_literal(name[1:])
        else:
            tmux.send_keys(name)


def type_key_groups(tmux, groups, recorded):
    """Types each group in turn; after each, `recorded()` is what all the groups so far give."""
    expected = []
    for group in groups:
        type_keys(tmux, group)
        expected += [key for _, key in group]
        tmux.wait_until(lambda: len(recorded()) >= len(expected), LONG_S,
                        "the keys %r" % [name for name, _ in group])
        assert recorded() == expected, (group, recorded())


class ScanCodes(KeyScreen):
    """The program that hooks the keyboard interrupt, as QB.EXE; its record is SCANS.TXT."""

    def __init__(self, binary, programs):
        super().__init__(binary, programs, fake="SCANQB.EXE")
        self.scans = os.path.join(self.home, "SCANS.TXT")

    def keys_pressed(self):
        """The controller's bytes as key presses: (make code, grey, the shift keys held), the
        shift keys themselves left out."""
        try:
            with open(self.scans) as f:
                codes = [int(code, 16) for code in f.read().split()]
        except OSError:
            return []
        modifiers = {0x2A: "Shift", 0x36: "Shift", 0x1D: "Ctrl", 0x38: "Alt"}
        held, pressed, grey = set(), [], False
        for code in codes:
            if code == 0xE0:
                grey = True
                continue
            make, released = code & 0x7F, code & 0x80
            if make in modifiers and not grey:
                (held.discard if released else held.add)(modifiers[make])
            elif not released:
                pressed.append((make, grey, "+".join(sorted(held))))
            grey = False
        return pressed


def int9_keys(prefix, names, scans, grey, held):
    return [(prefix + name, (scan, grey, held)) for name, scan in zip(names, scans)]


GREY_NAMES = ("Up", "Down", "Left", "Right", "Home", "End", "PPage", "NPage", "IC", "DC")
GREY_SCANS = (0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53)
F_NAMES = ["F%d" % n for n in range(1, 13)]
F_SCANS = list(range(0x3B, 0x45)) + [0x57, 0x58]

# The keys a program that reads the keyboard controller gets as a keyboard gives them, DOSBox's
# own hot keys among them (Ctrl with a function key, Alt-F12, Alt-Enter: its mapper file binds
# them to nothing). Ctrl-Break, which DOSBox's keyboard has no key for, reaches only the BIOS.
INT9_KEY_GROUPS = [
    [("=a", (0x1E, False, "")), ("=Z", (0x2C, False, "Shift")), ("=5", (0x06, False, "")),
     ("=%", (0x06, False, "Shift")), ("=,", (0x33, False, "")), ("=/", (0x35, False, ""))],
    [("Enter", (0x1C, False, "")), ("Tab", (0x0F, False, "")), ("BTab", (0x0F, False, "Shift")),
     ("BSpace", (0x0E, False, ""))],
    int9_keys("", GREY_NAMES, GREY_SCANS, True, ""),
    int9_keys("S-", GREY_NAMES, GREY_SCANS, True, "Shift"),
    int9_keys("C-", GREY_NAMES, GREY_SCANS, True, "Ctrl"),
    int9_keys("", F_NAMES, F_SCANS, False, ""),
    int9_keys("S-", F_NAMES, F_SCANS, False, "Shift"),
    int9_keys("M-", F_NAMES, F_SCANS, False, "Alt"),
    int9_keys("C-", F_NAMES, F_SCANS, False, "Ctrl"),
    [("C-a", (0x1E, False, "Ctrl")), ("M-z", (0x2C, False, "Alt")),
     ("M-Enter", (0x1C, False, "Alt"))],
]


def assert_mode_shown(tmux, rows, cols):
    """The marks of the mode's program where a grid of rows x cols centred in the pane has them."""
    top, left = (tmux.rows - rows) // 2, (tmux.cols - cols) // 2

    def shown(screen):
        return (screen[top][left:left + 3] == "TOP" and
                screen[top + 1][left + cols - 5:left + cols] == "RIGHT" and
                screen[top + rows - 1][left:left + 8] == "LAST ROW")
    screen = tmux.wait_for(shown, LONG_S)
    assert screen[top][left + 3:left + cols].strip() == "", screen[top]
    if top > 0:
        assert screen[top - 1].strip() == "", screen[top - 1]
    cells = tmux.capture_cells()
    assert cells[top + rows - 1][left].style.bg == BLUE, cells[top + rows - 1][left].style
    cursor = tmux.display("#{cursor_y} #{cursor_x}")
    assert cursor == "%d %d" % (top + rows - 1, left + 9), cursor


class DosboxTerminalTest(unittest.TestCase):
    def test_the_dos_screen_shows_and_the_end_brings_tova_back(self):
        launch = KeyScreen(BINARY, PROGRAMS)
        try:
            with launch.session() as tmux:
                run_qb(tmux)
                wait_for_key_screen(launch, tmux)
                assert_known_screen(tmux)
                assert "DOSBox" not in tmux.screen_text()
                tmux.send_keys("x")
                tmux.wait_for(lambda rows: rows[12].startswith("KEY 2D 78 00"), LONG_S)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                assert launch.recorded_keys() == ["2D 78 00", "01 1B 00"], launch.recorded_keys()
                assert "dosbox" not in dosbox_processes(tmux), dosbox_processes(tmux)
                quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_every_key_group_reaches_a_bios_program(self):
        launch = KeyScreen(BINARY, PROGRAMS)
        try:
            with launch.session() as tmux:
                run_qb(tmux)
                wait_for_key_screen(launch, tmux)
                type_key_groups(tmux, KEY_GROUPS, launch.recorded_keys)
                end_qb_and_quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_every_key_group_reaches_a_program_that_reads_the_keyboard_controller(self):
        launch = ScanCodes(BINARY, PROGRAMS)
        try:
            with launch.session() as tmux:
                run_qb(tmux)
                wait_reporting(tmux, lambda: os.path.exists(launch.scans), "QB to run")
                tmux.wait_for(lambda rows: rows[0].startswith("INT 9 SCAN CODES"), LONG_S)
                type_key_groups(tmux, INT9_KEY_GROUPS, launch.keys_pressed)
                end_qb_and_quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_43_and_50_line_and_40_column_modes_show_whole(self):
        for fake, rows, cols, pane_rows in (("LINES50.COM", 50, 80, 50),
                                            ("LINES43.COM", 43, 80, 50),
                                            ("COLS40.COM", 25, 40, 25)):
            launch = DosLaunch(BINARY, PROGRAMS)
            launch.install(fake, "QB.COM")
            try:
                with launch.session(rows=pane_rows) as tmux:
                    run_qb(tmux)
                    assert_mode_shown(tmux, rows, cols)
                    end_qb_and_quit_tova(tmux)
            finally:
                launch.cleanup()

    def test_a_pane_too_small_for_the_mode_gets_the_notice_until_it_grows(self):
        launch = DosLaunch(BINARY, PROGRAMS)
        launch.install("LINES50.COM", "QB.COM")
        try:
            with launch.session() as tmux:
                run_qb(tmux)
                tmux.wait_for(r"TOVA needs a terminal of at least 80 x 50 characters\.", LONG_S)
                # The way out, for a terminal that cannot grow.
                tmux.wait_for(r"Press Ctrl-\] to stop DOSBox\.", LONG_S)
                tmux.resize(80, 50)
                assert_mode_shown(tmux, 50, 80)
                # Keys still reach it, and it ends as it should.
                tmux.send_literal("q")
                tmux.wait_for(lambda screen: screen[2][0] == "q", LONG_S)
                end_qb_and_quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_graphics_show_as_a_reduced_picture_of_blocks(self):
        # 320 x 200 in 80 x 25 cells of upper half blocks: four pixels a column, four a half row.
        # (row, column): colours of the upper and lower half, in terminal colour numbers.
        red, blue, yellow, white = 1, 4, 11, 15
        expected = {(2, 5): (red, red), (11, 10): (red, red), (11, 39): (yellow, yellow),
                    (12, 10): (red, 0), (20, 70): (blue, blue), (12, 79): (0, blue),
                    (10, 30): (yellow, yellow), (7, 40): (0, yellow), (20, 5): (0, 0),
                    (2, 70): (0, 0)}
        launch = DosLaunch(BINARY, PROGRAMS)
        launch.install("GRAPHICS.COM", "QB.COM")
        try:
            with launch.session() as tmux:
                run_qb(tmux)

                def colours(cells, row, col):
                    cell = cells[row][col]
                    if cell.char != "\u2580":
                        return None
                    return (cell.style.fg or 0, cell.style.bg or 0)

                def drawn(_):
                    cells = tmux.capture_cells()
                    return all(colours(cells, r, c) == want for (r, c), want in expected.items())
                try:
                    tmux.wait_for(drawn, LONG_S)
                except AssertionError:
                    cells = tmux.capture_cells()
                    raise AssertionError({rc: colours(cells, *rc) for rc in expected}) from None
                tmux.send_literal("x")
                tmux.wait_for(lambda _: colours(tmux.capture_cells(), 24, 3) == (white, white),
                              LONG_S)
                end_qb_and_quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_a_dosbox_started_by_a_wrapper_shows_its_screen_too(self):
        # TOVA_DOSBOX names a script that starts DOSBox as a child of its own.
        launch = KeyScreen(BINARY, PROGRAMS)
        wrapper = os.path.join(launch.base, "my-dosbox")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\n"%s" "$@"\necho done\n' % shutil.which("dosbox"))
        os.chmod(wrapper, 0o755)
        try:
            with launch.session(env={"TOVA_DOSBOX": wrapper}) as tmux:
                run_qb(tmux)
                wait_for_known_screen(tmux)
                assert_known_screen(tmux)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                assert launch.recorded_keys() == ["01 1B 00"], launch.recorded_keys()
                quit_tova(tmux)
        finally:
            launch.cleanup()

    def test_nothing_typed_is_echoed_from_the_runs_start(self):
        # While DOSBox is asked for its version, before the line that says where the program
        # runs, the pane already echoes nothing: the wrapper notes the tty's modes then.
        launch = KeyScreen(BINARY, PROGRAMS)
        wrapper = os.path.join(launch.base, "my-dosbox")
        modes = os.path.join(launch.base, "modes at -version")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\ncase "$1" in -version) stty -a </dev/tty >"%s.tmp" 2>&1; '
                    'mv "%s.tmp" "%s";; esac\nexec "%s" "$@"\n'
                    % (modes, modes, modes, shutil.which("dosbox")))
        os.chmod(wrapper, 0o755)
        try:
            with launch.session(env={"TOVA_DOSBOX": wrapper}) as tmux:
                run_qb(tmux)
                wait_for_known_screen(tmux)
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux)
                quit_tova(tmux)
            with open(modes) as f:
                noted = f.read()
            assert re.search(r"(^|\s)-echo(\s|$)", noted), noted
        finally:
            launch.cleanup()

    def test_a_hang_up_of_the_pane_stops_dosbox_and_leaves_nothing(self):
        launch = KeyScreen(BINARY, PROGRAMS)
        try:
            with launch.session(env={"TMPDIR": launch.tmp}) as tmux:
                run_qb(tmux)
                wait_for_known_screen(tmux)
                interpreter = tmux.pane_pid()
                below = tmux.descendants()
                assert any(comm_of(pid) == "dosbox" for pid in below), below
                # The pane goes, and its terminal with it.
                tmux._tmux("kill-pane", "-t", tmux.target)
                for pid in below + [interpreter]:
                    tmux.wait_until(lambda: gone(pid), LONG_S, "%s to end" % comm_of(pid))
                tmux.wait_until(lambda: scratch_folders(launch) == [], LONG_S,
                                "the scratch folder to go")
        finally:
            launch.cleanup()

    def test_the_stop_key_and_a_killed_dosbox_bring_tova_back(self):
        # The stop key ends DOSBox at once; a DOSBox killed from outside does not finish either.
        # Either way the interpreter says so, and TOVA comes back after a key, in a terminal with
        # the settings it was given and nothing left running or on the disk.
        for how, message in (("stop key", "DOSBox was stopped with Ctrl-]"),
                             ("SIGKILL", "DOSBox was killed by signal")):
            with key_screen_in_a_shell(BINARY, PROGRAMS) as (launch, tmux, pid):
                assert dosbox_pid(tmux) is not None
                if how == "stop key":
                    tmux.send_keys("C-]")
                else:
                    os.kill(dosbox_pid(tmux), signal.SIGKILL)
                rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                assert message in "".join(rows), (how, "\n".join(rows))
                assert dosbox_pid(tmux) is None, how
                assert scratch_folders(launch) == [], (how, scratch_folders(launch))
                tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
                tmux.send_keys("Space")
                wait_for_qb_screen(tmux)
                tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
                tmux.send_keys("F10")
                tmux.wait_for(r"STATUS 0", LONG_S)
                launch.assert_tty_settings_as_found(tmux)

    def test_a_system_that_refuses_reading_dosboxs_memory_gets_the_reason_and_tova_back(self):
        # Where ptrace is restricted (yama's ptrace_scope 2 or 3) /proc/PID/mem cannot be opened; a
        # preloaded library stands in for that. The run stops with the file, the reason and the way
        # out, leaves no DOSBox, X server or scratch folder, and TOVA comes back in the terminal as
        # it was.
        launch = KeyScreen(BINARY, PROGRAMS)
        env = {"TMPDIR": launch.tmp, "LD_PRELOAD": os.path.join(PROGRAMS, "refuse_proc_mem.so"),
               "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}
        try:
            with launch.session_in_a_shell(env=env) as tmux:
                wait_for_qb_screen(tmux)
                pid = launch.pid(tmux)
                tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
                tmux.send_keys("F7")
                rows = tmux.wait_for(r"Press any key to continue \. \. \.", LONG_S)
                text = "".join(rows)
                assert re.search(r"cannot read DOSBox's screen from /proc/\d+/mem: "
                                 r"Permission denied", text), "\n".join(rows)
                assert "TOVA_DOS_WINDOW=1 runs DOS programs in the DOSBox window" in text, text
                left = [name for name in dosbox_processes(tmux) if name in ("dosbox", "Xvfb")]
                assert left == [], left
                assert scratch_folders(launch) == [], scratch_folders(launch)
                assert not os.path.exists(launch.keys)
                tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
                tmux.send_keys("Space")
                wait_for_qb_screen(tmux)
                tmux.wait_until(lambda: reading_terminal(pid), LONG_S, "a key wait")
                tmux.send_keys("F10")
                tmux.wait_for(r"STATUS 0", LONG_S)
                launch.assert_tty_settings_as_found(tmux)
        finally:
            launch.cleanup()

    def test_sigterm_and_sighup_stop_dosbox_and_give_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with key_screen_in_a_shell(BINARY, PROGRAMS) as (launch, tmux, pid):
                kill_interpreter(tmux, pid, sig)
                assert scratch_folders(launch) == [], scratch_folders(launch)
                launch.assert_tty_settings_as_found(tmux)
                assert not tmux.flags()["alternate_on"], tmux.flags()

    def test_a_killed_interpreter_takes_dosbox_with_it(self):
        with key_screen_in_a_shell(BINARY, PROGRAMS) as (_, tmux, pid):
            kill_interpreter(tmux, pid, signal.SIGKILL)

    def test_a_later_run_removes_the_scratch_folder_a_killed_one_left(self):
        # A SIGKILL leaves the interpreter no time to remove it, with a copy of the user's
        # DOSBox configuration in it: for the user's eyes only, and gone at the next run.
        with key_screen_in_a_shell(BINARY, PROGRAMS) as (launch, tmux, pid):
            kill_interpreter(tmux, pid, signal.SIGKILL)
            left = scratch_folders(launch)
            assert len(left) == 1, left
            assert os.stat(os.path.join(launch.tmp, left[0])).st_mode & 0o777 == 0o700
            os.remove(launch.keys)
            with launch.session(env={"TMPDIR": launch.tmp}) as again:
                run_qb(again)
                wait_for_key_screen(launch, again)
                assert left[0] not in scratch_folders(launch), scratch_folders(launch)
                end_qb_and_quit_tova(again)
            assert scratch_folders(launch) == [], scratch_folders(launch)


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
