"""The parameter rows as a user meets them: F4 picks the program directory from the drive's tree,
F3 sets the mask, Enter on "Programname" picks a program, switches and editors take new values;
F6 saves them and F7 hands every one of them to QB; the launcher that comes back shows them. A
refusal shows its message box until Esc."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (BUFFER_ROW, CMD_ROW, DIRECTORY_ITEMS, DRIVE_ITEMS,  # noqa: E402
                              FILE_ITEMS, LIBRARY_ROW, LONG_S, MAGENTA, MASK_ROW,
                              PROGRAM_DIR_ROW, PROGRAM_ROW, QB_NAME, RUN_ROW, VALUE_COL, Launch,
                              edit, go_to, pick_from_list, save, value, wait_for_qb_screen)

BINARY = None


class RowActionsTest(unittest.TestCase):
    def test_edits_and_picks_reach_qb_and_come_back(self):
        launch = Launch(BINARY)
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
                rows = tmux.wait_for(lambda rows: QB_NAME in "\n".join(rows)
                                     and value(rows, PROGRAM_ROW, 9) == "HELLO.BAS", LONG_S)
                with open(launch.record) as f:
                    recorded = f.read()
                assert recorded == ("%s\n[/RUN]\n[C:\\GAMES\\HELLO.BAS]\n[/C:512]\n[/CMD]\n[ABC]\n"
                                    % os.path.realpath(launch.home)), recorded
                with open(launch.batch_file(), "rb") as f:
                    lines = f.read().split(b"\r\n")
                assert lines[2] == (b"QB /RUN C:\\GAMES\\HELLO.BAS /C:512 /CMD ABC"
                                    + b" " * 29), lines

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

    def test_refusal_shows_its_message_until_esc(self):
        launch = Launch(BINARY)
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
