"""The toolkit on a real terminal: the toolkit demo's text field and pick list of 40 names in an
80 x 25 tmux pane, driven by keys and by mouse reports, the screen read back with capture-pane.

The demo's field is on row 3 from column 8 (20 cells); the list's frame has its top-left corner at
row 4, column 30: items on rows 5 to 23 (19 visible), the text from column 32, the bar before the
mark in column 45, the mark in column 46, the right border with the scroll bar in column 48, and
the shadow in columns 49 and 50 and on row 25.

    toolkit_test.py path/to/toolkit_demo
"""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

DEMO = None

FIRST_ROW, LAST_ROW = 5, 23
TEXT_COL, MARK_COL, BAR_COL, RIGHT_COL = 32, 46, 45, 48
MARK = "\u221a"  # CP437 251
THUMB = "\u25d8"  # CP437 8
TRACK = "\u2593"  # CP437 178

# Attributes as the terminal shows them: items bright white on magenta, the bar black on light
# grey, the shadow dark grey on black.
ITEM = (15, 5)
BAR = (0, 7)
SHADOW = (8, 0)


def colours(cell):
    return (cell.style.fg, cell.style.bg)


class ToolkitTest(unittest.TestCase):
    def start(self, term="tmux-256color", text="HELLO"):
        directory = tempfile.mkdtemp(prefix="tova-toolkit-")
        self.addCleanup(lambda: os.path.isdir(directory) and os.rmdir(directory))
        session = TmuxSession([DEMO, "--text", text], cwd=directory, term=term)
        self.addCleanup(session.teardown)
        session.wait_for(r"Name: " + text)
        return session

    def open_list(self, tmux):
        tmux.send_keys("Enter")
        tmux.wait_for(r"ABACUS\.BAS")

    def bar_row(self, tmux):
        cells = tmux.capture_cells()
        rows = [r for r in range(FIRST_ROW, LAST_ROW + 1)
                if colours(cells[r - 1][TEXT_COL - 1]) == BAR]
        return rows[0] if len(rows) == 1 else rows

    def thumb_row(self, tmux):
        rows = tmux.capture()
        found = [r for r in range(FIRST_ROW + 1, LAST_ROW) if rows[r - 1][RIGHT_COL - 1] == THUMB]
        return found[0] if len(found) == 1 else found

    def wait_bar(self, tmux, row):
        tmux.wait_until(lambda: self.bar_row(tmux) == row, what="the bar on row %d" % row)

    def item_at(self, rows, row):
        return rows[row - 1][TEXT_COL - 1:BAR_COL - 1].rstrip()

    def finish(self, tmux, picked, current):
        rows = tmux.wait_for(r"Picked")
        self.assertEqual(rows[22].strip(), picked)
        self.assertEqual(rows[23].strip(), "Current item %d. Press a key." % current)
        # The menu and its shadow are gone: blanks in the screen's blue are back. (A terminal
        # that erases with the background colour may show them to capture-pane as default cells.)
        cells = tmux.capture_cells()
        for row in range(4, 21):
            for col in range(30, 51):
                self.assertEqual(cells[row - 1][col - 1].char, " ", (row, col))
                self.assertIn(cells[row - 1][col - 1].style.bg, (4, None), (row, col))
        tmux.send_keys("Space")
        self.assertEqual(tmux.wait_exit(), 0)

    # -- keys

    def test_keys_edit_the_field_then_mark_two_names(self):
        tmux = self.start()
        cells = tmux.capture_cells()
        for col in range(8, 28):
            self.assertEqual(colours(cells[2][col - 1]), BAR, col)  # the field, black on grey
        self.assertEqual(tmux.display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 7 2")
        tmux.send_keys("End")
        tmux.wait_until(lambda: tmux.display("#{cursor_x}") == "12", what="the cursor after End")
        tmux.send_keys("Home", "Right", "IC")
        tmux.send_literal("X")
        tmux.wait_for(r"Name: HXELLO")
        # Past the text insert ends by itself; a word back and Ctrl-End cut " WORLD" to " ".
        tmux.send_keys("End")
        tmux.send_literal(" WORLD")
        tmux.wait_for(r"Name: HXELLO WORLD")
        tmux.send_keys("C-Left", "C-End")
        tmux.send_literal("y")
        tmux.wait_for(r"Name: HXELLO y ")
        tmux.send_keys("Enter")
        rows = tmux.wait_for(r"ABACUS\.BAS")
        self.assertIn("Field: [HXELLO y] exit 0", rows[21])
        self.assertEqual(tmux.display("#{cursor_flag}"), "0", "the list hides the cursor")

        # The frame, the scroll bar, the shadow, the bar on the first item.
        self.assertEqual(rows[3][29:48], "\u2554" + "\u2550" * 17 + "\u2557")
        self.assertEqual(rows[23][29:48], "\u255a" + "\u2550" * 17 + "\u255d")
        self.assertEqual(rows[4][29:48], "\u2551 ABACUS.BAS   \u2502  \u2191")
        self.assertEqual(rows[5][RIGHT_COL - 1], THUMB)
        self.assertEqual(rows[6][RIGHT_COL - 1], TRACK)
        self.assertEqual(rows[22][RIGHT_COL - 1], "\u2193")
        cells = tmux.capture_cells()
        self.assertEqual(colours(cells[4][TEXT_COL - 1]), BAR)
        self.assertEqual(colours(cells[5][TEXT_COL - 1]), ITEM)
        for row in range(5, 25):
            self.assertEqual(colours(cells[row - 1][48]), SHADOW, row)
            self.assertEqual(colours(cells[row - 1][49]), SHADOW, row)
        for col in range(32, 51):
            self.assertEqual(colours(cells[24][col - 1]), SHADOW, col)
        self.assertEqual(cells[24][30].style, cells[24][60].style, "no shadow before column 32")

        # Enter marks and the list stays; a letter finds the last name; Space marks it.
        tmux.send_keys("Down", "Enter")
        tmux.wait_until(lambda: tmux.capture()[5][MARK_COL - 1] == MARK, what="ACORN marked")
        tmux.send_keys("z")
        self.wait_bar(tmux, LAST_ROW)
        rows = tmux.capture()
        self.assertEqual(self.item_at(rows, LAST_ROW), "ZEBRA.BAS")
        self.assertEqual(self.item_at(rows, FIRST_ROW), "KOALA.BAS")
        self.assertEqual(self.thumb_row(tmux), 22)
        tmux.send_keys("Space")
        tmux.wait_until(lambda: tmux.capture()[LAST_ROW - 1][MARK_COL - 1] == MARK,
                        what="ZEBRA marked")
        tmux.send_keys("Home")
        self.wait_bar(tmux, FIRST_ROW)
        tmux.send_keys("Escape")
        self.finish(tmux, "Picked 2: ACORN.BAS ZEBRA.BAS", 1)

    def test_cursor_shape_reaches_the_users_terminal(self):
        # tmux passes the pane's cursor shape on to the terminal it runs in (DECSCUSR): a
        # blinking underline in overwrite mode, a blinking block in insert mode.
        tmux = self.start()
        tmux.attach_client(mouse=False)

        def shapes():
            return re.findall(rb"\x1b\[(\d*) q", tmux.client_output())
        tmux.wait_until(lambda: b"HELLO" in tmux.client_output(), what="the client's frame")
        tmux.wait_until(lambda: shapes()[-1:] == [b"3"], what="an underline cursor")
        tmux.send_keys("Right", "IC")
        tmux.wait_until(lambda: shapes()[-1:] == [b"1"], what="a block cursor")
        tmux.send_keys("IC")
        tmux.wait_until(lambda: shapes()[-1:] == [b"3"], what="the underline again")
        self.assertEqual(tmux.display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 8 2")

    def test_the_fourth_mark_is_refused(self):
        tmux = self.start()
        self.open_list(tmux)
        tmux.send_keys("Enter", "Down", "Enter", "Down", "Enter", "Down", "Enter")
        self.wait_bar(tmux, 8)
        rows = tmux.capture()
        self.assertEqual([rows[r - 1][MARK_COL - 1] for r in range(5, 9)],
                         [MARK, MARK, MARK, " "])
        tmux.send_keys("Escape")
        self.finish(tmux, "Picked 3: ABACUS.BAS ACORN.BAS BANJO.BAS", 4)

    # -- mouse reports sent into the pane, in the encoding it asked for

    def click_and_drag(self, tmux, mouse):
        """A click on BANJO, a thumb drag from row 7 to row 15, then the right button."""
        mouse(0, 36, 7)
        mouse(0, 36, 7, True)
        self.wait_bar(tmux, 7)
        tmux.wait_until(lambda: self.thumb_row(tmux) == 7, what="the thumb on row 7")
        mouse(0, RIGHT_COL, 7)
        mouse(32, RIGHT_COL, 11)
        mouse(32, RIGHT_COL, 15)
        mouse(0, RIGHT_COL, 15, True)
        # ((15 - 5 - 1) * 39) \ 16 + 1 = 22: KOALA, at the top of the window.
        tmux.wait_until(lambda: self.thumb_row(tmux) == 15, what="the thumb on row 15")
        self.wait_bar(tmux, FIRST_ROW)
        self.assertEqual(self.item_at(tmux.capture(), FIRST_ROW), "KOALA.BAS")
        mouse(2, 10, 10)
        mouse(2, 10, 10, True)
        self.finish(tmux, "Picked 0:", 22)

    def double_click_and_track(self, tmux, mouse):
        """A double click on BEACON marks it; a click on the track below the thumb is PgDn."""
        for release in (False, True, False, True):
            mouse(0, 36, 8, release)
        tmux.wait_until(lambda: tmux.capture()[7][MARK_COL - 1] == MARK, what="BEACON marked")
        self.assertEqual(self.thumb_row(tmux), 7)
        mouse(0, RIGHT_COL, 20)
        mouse(0, RIGHT_COL, 20, True)
        tmux.wait_for(lambda rows: self.item_at(rows, FIRST_ROW) == "JUNGLE.BAS")
        self.wait_bar(tmux, 8)
        self.assertEqual(self.item_at(tmux.capture(), 8), "LAGOON.BAS")
        tmux.send_keys("Escape")
        self.finish(tmux, "Picked 1: BEACON.BAS", 23)

    def test_mouse_in_the_pane(self):
        # The demo asks for SGR reports; a terminal without them sends X10 ones.
        for term, encoding in (("tmux-256color", "sgr"), ("xterm-256color", "sgr"),
                               ("tmux-256color", "x10")):
            for scenario in (self.click_and_drag, self.double_click_and_track):
                with self.subTest(term=term, encoding=encoding, scenario=scenario.__name__):
                    tmux = self.start(term=term)
                    flags = tmux.flags()
                    self.assertTrue(flags["mouse_button_flag"], "drags are reported")
                    self.assertTrue(flags["mouse_sgr_flag"], "in SGR form")
                    self.open_list(tmux)

                    def mouse(button, col, row, release=False):
                        tmux.send_mouse(button, col, row, release, encoding)
                    scenario(tmux, mouse)

    def test_reports_that_arrive_together_are_all_seen(self):
        for encoding in ("sgr", "x10"):
            with self.subTest(encoding=encoding):
                tmux = self.start()
                self.open_list(tmux)
                # A double click in one write marks BEACON.
                tmux.send_literal("".join(tmux.mouse_report(0, 36, 8, release, encoding)
                                          for release in (False, True, False, True)))
                tmux.wait_until(lambda: tmux.capture()[7][MARK_COL - 1] == MARK,
                                what="BEACON marked")
                # A press on the thumb, two drags and the release in one write.
                tmux.send_literal(tmux.mouse_report(0, RIGHT_COL, 7, False, encoding)
                                  + tmux.mouse_report(32, RIGHT_COL, 11, False, encoding)
                                  + tmux.mouse_report(32, RIGHT_COL, 15, False, encoding)
                                  + tmux.mouse_report(0, RIGHT_COL, 15, True, encoding))
                tmux.wait_until(lambda: self.thumb_row(tmux) == 15, what="the thumb on row 15")
                self.assertEqual(self.item_at(tmux.capture(), FIRST_ROW), "KOALA.BAS")
                tmux.send_keys("Escape")
                self.finish(tmux, "Picked 1: BEACON.BAS", 22)

    # -- the user's terminal under tmux with its mouse mode on

    def test_mouse_through_an_attached_client(self):
        for term in ("tmux-256color", "xterm-256color"):
            for scenario in (self.click_and_drag, self.double_click_and_track):
                with self.subTest(term=term, scenario=scenario.__name__):
                    tmux = self.start(term=term)
                    tmux.attach_client(mouse=True)
                    self.open_list(tmux)
                    scenario(tmux, tmux.client_mouse)


if __name__ == "__main__":
    case_runner.main(["DEMO"])
