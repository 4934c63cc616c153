"""F7 with a "/CMD" text that DOS's shell would read as a redirection: the launcher refuses it
with its message box, writes no batch file, runs nothing, and the file the text names stays
whole."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (CMD_ROW, LONG_S, VALUE_COL, Launch, edit, go_to,  # noqa: E402
                              value, wait_for_qb_screen)

BINARY = None
MESSAGE = ("A setting holds <, > or |,", "which DOS would take for a",
           "redirection. Nothing was", "launched.")


class RedirectionRefusedTest(unittest.TestCase):
    def test_f7_refuses_a_redirection_and_the_file_stays_whole(self):
        launch = Launch(BINARY)
        launch.add_qb_script()
        game = os.path.join(launch.drive_c, "GAME.BAS")
        content = b"10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n"
        with open(game, "wb") as f:
            f.write(content)
        try:
            with launch.session() as tmux:
                wait_for_qb_screen(tmux)
                go_to(tmux, CMD_ROW)
                edit(tmux, CMD_ROW, "x >c:\\game.bas")
                tmux.wait_for(lambda rows: value(rows, CMD_ROW, 14) == "X >C:\\GAME.BAS", LONG_S)
                tmux.send_when_waiting("F7")
                rows = tmux.wait_for(lambda rows: all(line in "\n".join(rows) for line in MESSAGE),
                                     LONG_S)
                assert "Press Esc To Exit" in "\n".join(rows), rows
                tmux.send_when_waiting("Escape")
                rows = tmux.wait_for(lambda rows: MESSAGE[0] not in "\n".join(rows), LONG_S)
                assert value(rows, CMD_ROW, 14) == "X >C:\\GAME.BAS", rows[CMD_ROW - 1][VALUE_COL:]
                tmux.send_when_waiting("F10")
                assert tmux.wait_exit() == 0
            with open(game, "rb") as f:
                assert f.read() == content, "GAME.BAS changed"
            assert not os.path.exists(launch.batch_file()), "a batch file was written"
            assert not os.path.exists(launch.record), "QB ran"
        finally:
            launch.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY"])
