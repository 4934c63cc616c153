"""The parameter rows as a user meets them: F4 picks the program directory from the drive's tree,
F3 sets the mask, Enter on "Programname" picks a program, switches and editors take new values;
F6 saves them and F7 hands every one of them to QB; the launcher that comes back shows them. A
refusal shows its message box until Esc."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launch_test import LONG_S, Launch, highlighted_row, save, wait_for_qb_screen  # noqa: E402

# Screen rows of the QB screen's parameters (window row + 2) and the column of their values.
RUN_ROW, PROGRAM_ROW, BUFFER_ROW, LIBRARY_ROW, CMD_ROW = 4, 5, 10, 12, 15
MASK_ROW, PROGRAM_DIR_ROW = 18, 19
VALUE_COL = 30
# The columns where the items of the drive, directory and file lists begin.
DRIVE_ITEMS, DIRECTORY_ITEMS, FILE_ITEMS = 36, 7, 32
# The lists' frames begin on screen row 5, their first entries on row 6.
FIRST_ITEM_ROW = 6
LIGHT_GREY, MAGENTA = 7, 5
MARK = "\u221a"


def value(rows, row, width):
    return rows[row - 1][VALUE_COL - 1:VALUE_COL - 1 + width]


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


def go_to(tmux, screen_row):
    """Moves the QB screen's highlight to `screen_row` the short way round the ring."""
    while highlighted_row(tmux) != screen_row:
        before = highlighted_row(tmux)
        tmux.send_when_waiting("Down" if before < screen_row else "Up")
        tmux.wait_until(lambda: highlighted_row(tmux) != before, what="the highlight to move")


def edit(tmux, screen_row, text):
    """Enter on the row, then `text` typed into the editor that opens over its value."""
    tmux.send_when_waiting("Enter")
    tmux.wait_until(lambda: tmux.capture_cells()[screen_row - 1][VALUE_COL - 1].style.bg
                    == MAGENTA, LONG_S, "the editor")
    tmux.send_literal(text)
    tmux.send_keys("Enter")


def test_edits_and_picks_reach_qb_and_come_back(binary):
    launch = Launch(binary)
    launch.add_qb_script()
    games = os.path.join(launch.drive_c, "GAMES")
    os.makedirs(games)
    for name in ("OTHER.BAS", "HELLO.BAS", "NOTES.TXT"):
        with open(os.path.join(games, name), "w") as f:
            f.write("PRINT\r\n")
    try:
        with launch.session() as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F4")
            pick_from_list(tmux, "mark the drive you want", DRIVE_ITEMS, "Drive C")
            pick_from_list(tmux, "mark the directory you want", DIRECTORY_ITEMS, "\\GAMES")
            tmux.wait_for(lambda rows: value(rows, PROGRAM_DIR_ROW, 9) == "C:\\GAMES ", LONG_S)

            tmux.send_when_waiting("F3")
            tmux.wait_until(lambda: tmux.capture_cells()[MASK_ROW - 1][VALUE_COL - 1].style.bg
                            == MAGENTA, LONG_S, "the mask editor")
            tmux.send_literal("*.bas")
            tmux.send_keys("Enter")
            tmux.wait_for(lambda rows: value(rows, MASK_ROW, 12) == "*.BAS       ", LONG_S)

            go_to(tmux, PROGRAM_ROW)
            tmux.send_when_waiting("Enter")
            pick_from_list(tmux, "mark the basic module you want", FILE_ITEMS, "HELLO.BAS")
            tmux.wait_for(lambda rows: value(rows, PROGRAM_ROW, 12) == "HELLO.BAS   ", LONG_S)

            go_to(tmux, RUN_ROW)
            tmux.send_when_waiting("Enter")
            tmux.wait_for(lambda rows: value(rows, RUN_ROW, 3) == "ON ", LONG_S)

            go_to(tmux, BUFFER_ROW)
            edit(tmux, BUFFER_ROW, "512")
            tmux.wait_for(lambda rows: value(rows, BUFFER_ROW, 5) == "512  ", LONG_S)

            go_to(tmux, CMD_ROW)
            edit(tmux, CMD_ROW, "abc")
            tmux.wait_for(lambda rows: value(rows, CMD_ROW, 32) == "ABC".ljust(32), LONG_S)

            save(tmux, launch.tova)
            tmux.send_when_waiting("F7")
            tmux.wait_until(lambda: os.path.exists(launch.record), LONG_S, "QB to run")
            rows = tmux.wait_for(lambda rows: "TOVA for QuickBasic 4.5" in "\n".join(rows)
                                 and value(rows, PROGRAM_ROW, 9) == "HELLO.BAS", LONG_S)
            with open(launch.record) as f:
                recorded = f.read()
            assert recorded == ("%s\n[/RUN]\n[C:\\GAMES\\HELLO.BAS]\n[/C:512]\n[/CMD]\n[ABC]\n"
                                % os.path.realpath(launch.home)), recorded
            with open(launch.batch_file(), "rb") as f:
                lines = f.read().split(b"\r\n")
            assert lines[2] == b"QB /RUN C:\\GAMES\\HELLO.BAS /C:512 /CMD ABC" + b" " * 29, lines

            # The launcher that came back loaded what was saved.
            assert value(rows, RUN_ROW, 3) == "ON ", rows
            assert value(rows, BUFFER_ROW, 5) == "512  ", rows
            assert value(rows, CMD_ROW, 32) == "ABC".ljust(32), rows
            assert value(rows, MASK_ROW, 12) == "*.BAS       ", rows
            assert value(rows, PROGRAM_DIR_ROW, 39) == "C:\\GAMES".ljust(39), rows
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


def test_refusal_shows_its_message_until_esc(binary):
    launch = Launch(binary)
    try:
        with launch.session() as tmux:
            wait_for_qb_screen(tmux)
            go_to(tmux, LIBRARY_ROW)
            before = tmux.capture()
            tmux.send_when_waiting("Enter")
            rows = tmux.wait_for("There is no QLB Directory", LONG_S)
            assert rows[11][23:52] == "by pressing F2 after escaping", rows
            # Esc closes the box; the screen is as it was.
            tmux.send_when_waiting("Escape")
            tmux.wait_for(lambda rows: rows == before, LONG_S)
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY"])
