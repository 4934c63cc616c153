"""A DOS program's graphics and colours in TOVA's own terminal (tmux, which shows no images):
each family of graphics modes as half blocks in the program's palette, a palette the program
changes followed, and the 16 backgrounds of a program that turns blinking off under TERM=xterm
(whose description says 8 colours) as under xterm-256color.

    dosbox_graphics_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_input_programs import wait_for_dosbox_window  # noqa: E402
from dos_sessions import DosLaunch, dosbox_log, end_qb_and_quit_tova, run_qb  # noqa: E402
from launcher_screens import LONG_S  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

# The terminal colour (256 colours) of each of the 16 VGA text colours: the ANSI ones, and brown
# as the fixed entry nearest to it.
TEXT_COLOURS = [0, 4, 2, 6, 1, 5, 130, 7, 8, 12, 10, 14, 9, 13, 11, 15]
# The nearest fixed entry to magenta (FF00FF), which no text colour is.
MAGENTA = 201


def run_program(launch, term="tmux-256color"):
    return TmuxSession([launch.tova], cwd=launch.home, term=term,
                       drives="C=%s;D=%s" % (launch.drive_c, launch.drive_d),
                       path=launch.qb_dir + ":/usr/local/bin:/usr/bin:/bin")


def wait_for_cells(tmux, expected, half_blocks=True):
    """Waits until every (row, column): (upper, lower) colour of `expected` shows."""
    def colours(cells, row, col):
        cell = cells[row][col]
        if half_blocks and cell.char != "\u2580":
            return None
        return (cell.style.fg or 0, cell.style.bg or 0)

    def shown(_):
        cells = tmux.capture_cells()
        return all(colours(cells, r, c) == want for (r, c), want in expected.items())
    try:
        tmux.wait_for(shown, LONG_S)
    except AssertionError:
        cells = tmux.capture_cells()
        raise AssertionError("%s\nDOSBox's log:\n%s" % (
            {rc: (colours(cells, *rc), want) for rc, want in expected.items()},
            dosbox_log(tmux))) from None


# The size of DOSBox's window in each graphics mode (scaler none; 200-line modes at 640 pixels
# are shown doubled).
WINDOW_OF_MODE = {"04": (320, 200), "05": (320, 200), "06": (640, 400), "0D": (320, 200),
                  "0E": (640, 400), "10": (640, 350), "12": (640, 480), "13": (320, 200)}


def show_and_end(binary, programs, fake, expected, term="tmux-256color", half_blocks=True):
    launch = DosLaunch(binary, programs)
    launch.install(fake, "QB.COM")
    try:
        with run_program(launch, term) as tmux:
            run_qb(tmux)
            wait_for_cells(tmux, expected, half_blocks)
            # TOVA shows the picture from DOSBox's memory before DOSBox's window takes the mode,
            # and SDL sets its window anew then: a key it took just before can be lost.
            mode = WINDOW_OF_MODE.get(fake[-6:-4])
            if mode:
                wait_for_dosbox_window(tmux, *mode)
            end_qb_and_quit_tova(tmux)
    finally:
        launch.cleanup()


def both_halves(colour):
    return (colour, colour)


class DosboxGraphicsTest(unittest.TestCase):
    def test_every_family_of_graphics_modes_shows_in_its_palette(self):
        # Cells in the middle of the bars each program draws (see tests/dos/pictures.asm): rows 5
        # (the upper half of the picture) and 19 (the lower).
        cga4 = [0, 14, 13, 15]  # palette 1 at high intensity, as the BIOS sets the mode
        for fake in ("PICT04.COM", "PICT05.COM"):
            expected = {}
            for quarter in range(4):
                expected[(5, quarter * 20 + 10)] = both_halves(cga4[quarter])
                expected[(19, quarter * 20 + 10)] = both_halves(cga4[3 - quarter])
            if fake == "PICT05.COM":
                # The mode without colour burst: the BIOS gives it palette 1's other colours.
                expected = {rc: want for rc, want in expected.items() if want == (0, 0)}
            show_and_end(BINARY, PROGRAMS, fake, expected)
        expected = {}
        for quarter in range(4):
            expected[(5, quarter * 20 + 10)] = both_halves(15 * (quarter & 1))
            expected[(19, quarter * 20 + 10)] = both_halves(15 * (1 - (quarter & 1)))
        show_and_end(BINARY, PROGRAMS, "PICT06.COM", expected)
        for fake in ("PICT0D.COM", "PICT0E.COM", "PICT10.COM", "PICT12.COM"):
            expected = {}
            for bar in range(8):
                expected[(5, bar * 10 + 5)] = both_halves(TEXT_COLOURS[bar])
                expected[(19, bar * 10 + 5)] = both_halves(TEXT_COLOURS[8 + bar])
            show_and_end(BINARY, PROGRAMS, fake, expected)
        # 256 colours: the first row of blocks holds entries 0-15, 20 pixels (five cells) each.
        expected = {(0, block * 5 + 2): both_halves(TEXT_COLOURS[block]) for block in range(16)}
        show_and_end(BINARY, PROGRAMS, "PICT13.COM", expected)


    def test_a_palette_the_program_changes_is_followed(self):
        # DAC entry 4 made magenta: where the program drew red, magenta shows.
        expected = {(0, 22): both_halves(MAGENTA), (0, 7): both_halves(TEXT_COLOURS[1])}
        show_and_end(BINARY, PROGRAMS, "PAL13.COM", expected)
        expected = {(5, 45): both_halves(MAGENTA), (19, 45): both_halves(TEXT_COLOURS[12])}
        show_and_end(BINARY, PROGRAMS, "PAL12.COM", expected)


    def test_term_xterm_shows_the_sixteen_backgrounds_as_xterm_256color_does(self):
        # Blinking off: the backgrounds 8-15 are bright under both; only brown differs (the 256
        # colours' entry nearest to VGA brown, or ANSI yellow).
        for term, brown in (("xterm-256color", 130), ("xterm", 3)):
            expected = {(0, 2 * colour): (0, brown if colour == 6 else TEXT_COLOURS[colour])
                        for colour in range(16)}
            expected[(1, 0)] = (brown, 7)
            show_and_end(BINARY, PROGRAMS, "COLOURS.COM", expected, term=term, half_blocks=False)


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
