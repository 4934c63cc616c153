"""The launcher on a real terminal (tmux): the shaded background, F10, and the terminal given back
as it was found on every way out.

Run: python3 terminal_test.py path/to/tova
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (CMD_ROW, LONG_S, MAGENTA, VALUE_COL, go_to, value,  # noqa: E402
                              wait_for_qb_screen)
from processes import process_running  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
SHADE = "\u2591"

# The program runs inside a shell that notes the tty's settings before and after it, its exit
# status, and then waits for a line so the pane's modes can be read while the shell still owns it.
WRAPPER = ('stty -g >before; "$@"; echo $? >status; stty -g >after; '
           'echo done >finished; read line')


def shade_outside_window(rows):
    """The shade where no window of the launcher lies: all of row 1 and columns 1-4 of rows
    1-24; row 25 blank."""
    if rows[0] != SHADE * 80:
        return False
    if any(rows[r][:4] != SHADE * 4 for r in range(24)):
        return False
    return rows[24].strip() == ""


# What a terminal without UTF-8 shows for each character that the screens draw beyond ASCII:
# the letter of the VT100 line-drawing set (when the terminal's description has it) or else the
# plain-ASCII stand-in.
FALLBACKS = {
    "\u2591": ("a", ":"), "\u2593": ("a", "#"),                        # shades
    "\u2502": ("x", "|"), "\u2551": ("x", "|"), "\u2500": ("q", "-"), "\u2550": ("q", "-"),
    "\u250c": ("l", "+"), "\u2554": ("l", "+"), "\u2510": ("k", "+"), "\u2557": ("k", "+"),
    "\u2514": ("m", "+"), "\u255a": ("m", "+"), "\u2518": ("j", "+"), "\u255d": ("j", "+"),
    "\u2191": ("-", "^"), "\u2193": (".", "v"),                        # scroll bar arrows
    "\u221a": (None, "v"), "\u25d8": (None, "o"),                      # check mark, thumb
}


def line_drawing_letters(term):
    """The letters of the line-drawing set that the terminal description `term` maps."""
    out = subprocess.run(["infocmp", "-1", term], capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("acsc="):
            pairs = line[len("acsc="):].rstrip(",").replace("\\,", ",")
            return set(pairs[0::2])
    return set()


def fallback(ch, letters):
    if ch not in FALLBACKS:
        return (ch, False)
    letter, ascii = FALLBACKS[ch]
    return (letter, True) if letter in letters else (ascii, False)


def editing_cmd(tmux):
    """Whether the "/CMD" editor is open: its field's first cell is magenta."""
    return tmux.capture_cells()[CMD_ROW - 1][VALUE_COL - 1].style.bg == MAGENTA


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tova-terminal-")
        self.binary = copy_binary(BINARY, self.dir, "tova")
        self.sessions = []

    def tearDown(self):
        for session in self.sessions:
            session.teardown()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, *args, term="tmux-256color", cols=80, rows=25, wrapped=True, lang="C.UTF-8"):
        argv = [self.binary, *args]
        if wrapped:
            argv = ["sh", "-c", WRAPPER, "sh", *argv]
        session = TmuxSession(argv, cwd=self.dir, term=term, cols=cols, rows=rows, lang=lang,
                              drives="C=%s" % self.dir)
        self.sessions.append(session)
        return session

    def file(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read().strip()

    def wait_finished(self, tmux):
        tmux.wait_until(lambda: os.path.exists(os.path.join(self.dir, "finished")),
                        what="the program to end")

    def assert_terminal_given_back(self, tmux):
        flags = tmux.flags()
        for name in ("alternate_on", "keypad_flag", "keypad_cursor_flag", "mouse_standard_flag",
                     "mouse_button_flag", "mouse_any_flag", "mouse_sgr_flag"):
            self.assertFalse(flags[name], "%s still on after the program ended" % name)
        self.assertTrue(flags["cursor_flag"], "cursor left hidden")
        self.assertEqual(self.file("before"), self.file("after"), "tty settings changed")

    def program_pid(self, tmux):
        pid = process_running(self.binary, tmux.pane_pid())
        self.assertTrue(pid, "the program is not running")
        return pid

    def test_background_then_f10_ends_and_gives_the_terminal_back(self):
        tmux = self.start()
        tmux.wait_for(shade_outside_window)
        cells = tmux.capture_cells()
        for row, col in ((0, 0), (0, 79), (12, 0), (23, 3)):
            style = cells[row][col].style
            self.assertEqual((style.fg, style.bg), (15, 4), "cell %d,%d: %r" % (row, col, style))
        modes = tmux.flags()
        self.assertTrue(modes["alternate_on"])
        self.assertFalse(modes["cursor_flag"], "the cursor should be hidden")
        tmux.send_when_waiting("F10", pid=self.program_pid(tmux))
        self.wait_finished(tmux)
        self.assertEqual(self.file("status"), "0")
        self.assert_terminal_given_back(tmux)

    def test_every_terminal_type_shows_the_background_and_reads_f10(self):
        # Under 8-colour descriptions bright white is bold white.
        expected = {"tmux-256color": (15, False), "screen-256color": (15, False),
                    "xterm-256color": (15, False), "linux": (7, True)}
        for term, (fg, bold) in expected.items():
            with self.subTest(term=term):
                tmux = self.start(term=term, wrapped=False)
                tmux.wait_for(shade_outside_window)
                style = tmux.capture_cells()[0][0].style
                self.assertEqual((style.fg, style.bg, style.bold), (fg, 4, bold), term)
                # Esc first: F10 still counts after it, once the Esc delay has passed.
                tmux.send_when_waiting("Escape", "F10")
                self.assertEqual(tmux.wait_exit(), 0, term)

    def test_signals_give_the_terminal_back(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                for name in ("before", "after", "status", "finished"):
                    path = os.path.join(self.dir, name)
                    if os.path.exists(path):
                        os.remove(path)
                tmux = self.start()
                tmux.wait_for(shade_outside_window)
                tmux.kill(sig, self.program_pid(tmux))
                self.wait_finished(tmux)
                self.assertEqual(self.file("status"), str(128 + sig), sig.name)
                self.assert_terminal_given_back(tmux)

    def test_small_terminal_shows_a_notice_until_it_is_large_enough(self):
        tmux = self.start(cols=60, rows=20, wrapped=False)
        rows = tmux.wait_for(r"80 x 25")
        self.assertNotIn(SHADE, "".join(rows))
        # Keys typed while the screen cannot be seen do nothing (but those that leave): had this
        # F9 counted, the QBX screen would show. (The resize to another small size, awaited,
        # makes sure the key has been read before the terminal grows.)
        tmux.send_when_waiting("F9")
        tmux.resize(70, 22)
        tmux.wait_for(r"70 x 22")
        tmux.resize(80, 25)
        tmux.wait_for(shade_outside_window)
        wait_for_qb_screen(tmux)
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_stock_size_notice_says_how_to_leave_and_each_way_leaves_cleanly(self):
        # A stock xterm opens at 80 x 24, one row short.
        for key in ("Escape", "F10", "q"):
            with self.subTest(key=key):
                for name in ("before", "after", "status", "finished"):
                    path = os.path.join(self.dir, name)
                    if os.path.exists(path):
                        os.remove(path)
                tmux = self.start(cols=80, rows=24)
                tmux.wait_for(r"Press Esc, F10 or q to leave\.")
                self.assertIn("This one has 80 x 24.", tmux.screen_text())
                tmux.send_when_waiting(key, pid=self.program_pid(tmux))
                self.wait_finished(tmux)
                self.assertEqual(self.file("status"), "0")
                self.assert_terminal_given_back(tmux)

    def test_small_terminal_hides_an_editors_cursor_until_it_is_large_enough(self):
        tmux = self.start(wrapped=False)
        tmux.wait_for(shade_outside_window)
        # F3: the mask editor shows its cursor on its field (row 18, column 30).
        tmux.send_when_waiting("F3")
        tmux.wait_until(lambda: tmux.flags()["cursor_flag"], what="the editor's cursor")
        tmux.resize(60, 20)
        tmux.wait_for(r"60 x 20")
        tmux.wait_until(lambda: not tmux.flags()["cursor_flag"],
                        what="the cursor hidden on the notice")
        tmux.resize(80, 25)
        tmux.wait_for(shade_outside_window)
        tmux.wait_until(lambda: tmux.flags()["cursor_flag"]
                        and tmux.display("#{cursor_y} #{cursor_x}") == "17 29",
                        what="the editor's cursor back on its field")
        tmux.send_keys("Enter")
        tmux.wait_until(lambda: not tmux.flags()["cursor_flag"], what="the editor closed")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_where_the_cursor_cannot_be_hidden_it_waits_on_the_last_cell(self):
        # vt100 and ansi describe no way to hide the cursor.
        for term in ("vt100", "ansi"):
            with self.subTest(term=term):
                tmux = self.start(term=term, wrapped=False)
                wait_for_qb_screen(tmux)

                def at(where, what):
                    tmux.wait_until(lambda: tmux.display("#{cursor_y} #{cursor_x}") == where,
                                    what=what)
                at("24 79", "the cursor on the last cell")
                tmux.send_when_waiting("F3")
                at("17 29", "the editor's cursor on its field")
                tmux.send_keys("Enter")
                at("24 79", "the cursor back on the last cell")
                tmux.resize(60, 20)
                tmux.wait_for(r"60 x 20")
                at("19 59", "the cursor on the notice's last cell")
                tmux.resize(80, 25)
                wait_for_qb_screen(tmux)
                at("24 79", "the cursor on the last cell again")
                tmux.send_when_waiting("F10")
                self.assertEqual(tmux.wait_exit(), 0, term)

    def test_glyphs_of_control_codes_are_not_keys_in_an_editor(self):
        tmux = self.start(wrapped=False)
        tmux.wait_for(shade_outside_window)
        go_to(tmux, CMD_ROW)
        tmux.send_when_waiting("Enter")
        tmux.wait_until(lambda: editing_cmd(tmux), LONG_S, "the /CMD editor")
        # The arrow of Esc, the note of Enter, the bullet of Backspace, the circle of Tab and the
        # house of DEL, pasted between letters: only the letters are typed, and the editor stays.
        tmux.send_literal("a\u2190b\u266ac\u25d8d\u25cbe\u2302f")
        tmux.wait_for(lambda rows: value(rows, CMD_ROW, 6) == "ABCDEF", LONG_S)
        self.assertTrue(editing_cmd(tmux), "a glyph acted as a key that leaves the editor")
        tmux.send_keys("Enter")
        tmux.wait_until(lambda: not editing_cmd(tmux), LONG_S, "the editor closed")
        self.assertEqual(value(tmux.capture(), CMD_ROW, 6), "ABCDEF")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_eight_bit_alt_keys_act_as_the_esc_prefixed_ones_in_an_editor(self):
        tmux = self.start(wrapped=False)
        tmux.wait_for(shade_outside_window)
        go_to(tmux, CMD_ROW)

        def field(text):
            tmux.wait_for(lambda rows: value(rows, CMD_ROW, 8) == text.ljust(8), LONG_S)
        tmux.send_when_waiting("Enter")
        tmux.wait_until(lambda: editing_cmd(tmux), LONG_S, "the /CMD editor")
        tmux.send_literal("abc")
        tmux.send_keys("Enter")
        tmux.wait_until(lambda: not editing_cmd(tmux), LONG_S, "the editor closed")
        field("ABC")
        tmux.send_when_waiting("Enter")
        tmux.wait_until(lambda: editing_cmd(tmux), LONG_S, "the /CMD editor again")
        # Alt-C clears the field and Alt-R brings the value back, whether the terminal sends Alt
        # as the letter with the high bit set (a stock xterm: "\u00e3" for Alt-c, "\u00d2" for
        # Alt-R) or as Esc and the letter.
        for clear, restore in (("\u00e3", "\u00d2"), ("M-c", "M-R")):
            with self.subTest(clear=clear):
                if clear.startswith("M-"):
                    tmux.send_keys(clear)
                else:
                    tmux.send_literal(clear)
                field("")
                if restore.startswith("M-"):
                    tmux.send_keys(restore)
                else:
                    tmux.send_literal(restore)
                field("ABC")
        self.assertTrue(editing_cmd(tmux))
        tmux.send_keys("Enter")
        tmux.wait_until(lambda: not editing_cmd(tmux), LONG_S, "the editor closed")
        field("ABC")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_larger_terminal_shows_the_screen_centred(self):
        tmux = self.start(cols=100, rows=31, wrapped=False)
        # 80 x 25 centred: rows 4-28, columns 11-90 (1-based).
        tmux.wait_for(lambda rows: rows[3][10:90] == SHADE * 80)
        rows = tmux.capture()
        for r in range(3, 27):
            self.assertEqual(rows[r][10:14], SHADE * 4, "row %d" % (r + 1))
            self.assertEqual(rows[r][:10].strip(), "", "left of the screen, row %d" % (r + 1))
            self.assertEqual(rows[r][90:].strip(), "", "right of the screen, row %d" % (r + 1))
        self.assertEqual(rows[2].strip(), "")
        self.assertEqual(rows[27][10:90].strip(), "")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_monochrome_switch_shows_light_backgrounds_reversed_and_bright_as_bold(self):
        tmux = self.start("/b", wrapped=False)
        tmux.wait_for(shade_outside_window)
        cells = tmux.capture_cells()
        # The blue background (bright white on blue): normal video, bold.
        style = cells[0][0].style
        self.assertEqual((style.fg, style.bg, style.bold, style.reverse), (None, None, True, False))
        # The highlight bar (black on light grey) on the first parameter: reverse video.
        highlight = [c.style for c in cells[3][11:15]]
        self.assertTrue(all(s.reverse and not s.bold for s in highlight), highlight)
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_without_utf8_the_shade_falls_back_to_line_drawing(self):
        tmux = self.start(wrapped=False, lang="C")
        # The checker board of the alternate character set, however tmux shows it.
        rows = tmux.wait_for(lambda rows: rows[0].strip() != "")
        self.assertEqual(len(set(rows[0])), 1, rows[0])
        self.assertNotEqual(rows[0][0], " ")
        self.assertEqual(rows[24].strip(), "")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_without_utf8_every_terminal_type_draws_the_pickers_in_line_drawing_or_ascii(self):
        # Enough directories for the directory list to scroll, so it shows its scroll bar.
        for n in range(24):
            os.mkdir(os.path.join(self.dir, "DIR%02d" % n))
        reference = self.picker_screens("tmux-256color", "C.UTF-8")
        for term in ("tmux-256color", "screen", "xterm", "xterm-256color", "linux", "vt100",
                     "vt220"):
            with self.subTest(term=term):
                letters = line_drawing_letters(term)
                for (name, utf8), (_, shown) in zip(reference, self.picker_screens(term, "C")):
                    for r in range(25):
                        expected = [fallback(ch, letters) for ch in utf8[r]]
                        self.assertEqual(shown[r], expected, "%s, %s, row %d:\n%s\n%s" % (
                            term, name, r + 1, "".join(utf8[r]),
                            "".join(ch for ch, _ in shown[r])))

    def picker_screens(self, term, lang):
        """The drive list with a mark, the directory list with its scroll bar and two marks, the
        same scrolled to its end, and the message box that two marks bring, as captured: rows of
        characters under UTF-8, rows of (character, line drawing) pairs otherwise."""
        tmux = self.start(term=term, wrapped=False, lang=lang)
        utf8 = lang.endswith("UTF-8")

        def shot(name):
            if utf8:
                return name, [list(row) for row in tmux.capture()]
            return name, tmux.capture_charset()

        def marks(rows, col):
            return sum(row[col] in ("\u221a", "v") for row in rows[5:24])

        screens = []
        tmux.wait_for(r"F10-Exit")
        screens.append(shot("parameter screen"))
        tmux.send_when_waiting("F4")
        tmux.wait_for(r"Drive C")
        tmux.send_keys("Down", "Down", "Space")
        tmux.wait_for(lambda rows: marks(rows, 44) == 1)
        screens.append(shot("drive list"))
        tmux.send_keys("Escape")
        tmux.wait_for(r"mark the directory you want")
        tmux.send_keys("Down", "Space", "Down", "Down", "Space")
        tmux.wait_for(lambda rows: marks(rows, 72) == 2)
        screens.append(shot("directory list"))
        tmux.send_keys("End")
        tmux.wait_for(lambda rows: rows[5][6:70].rstrip() != "\\")
        screens.append(shot("directory list at its end"))
        tmux.send_keys("Escape")
        tmux.wait_for(r"Only one directory may be")
        screens.append(shot("message box"))
        # The box drops keys typed while its alert sounds: Esc once it waits for one.
        tmux.send_when_waiting("Escape")
        tmux.wait_until(lambda: "Only one directory" not in tmux.screen_text(),
                        what="the message box closed")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)
        return screens

    def test_terminal_without_cursor_addressing_is_refused(self):
        tmux = self.start(term="dumb")
        self.wait_finished(tmux)
        self.assertEqual(self.file("status"), "1")
        text = tmux.screen_text()
        self.assertIn("TERM=dumb", text)
        self.assertIn("cannot move its cursor", text)
        self.assertEqual(self.file("before"), self.file("after"), "tty settings changed")

    def test_window_title_says_tova_while_it_runs(self):
        tmux = self.start(term="xterm-256color", wrapped=False)
        tmux.wait_for(shade_outside_window)
        tmux.wait_until(lambda: tmux.display("#{pane_title}") == "TOVA", what="the title")
        tmux.send_when_waiting("F10")
        self.assertEqual(tmux.wait_exit(), 0)

    def test_not_a_terminal_is_a_clear_error(self):
        result = subprocess.run([self.binary], cwd=self.dir, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=20,
                                env={"TERM": "xterm-256color", "PATH": "/usr/bin:/bin",
                                     "HOME": self.dir, "TOVA_DRIVES": "C=%s" % self.dir,
                                     "LANG": "C.UTF-8"})
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("terminal", result.stderr)
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    case_runner.main(["BINARY"])
