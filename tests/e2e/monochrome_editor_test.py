"""The value editors on the black-and-white display ("/B", or NO_COLOR): the field shows in
reverse video, cell by cell, unlike the window around it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import (BUFFER_ROW, CMD_ROW, LONG_S, QB_NAME, VALUE_COL, Launch,  # noqa: E402
                              go_to, reversed_row)
from tmux_session import TmuxSession  # noqa: E402

BINARY = None


def reversed_cols(tmux, row):
    """The 1-based columns of screen row `row` shown in reverse video."""
    cells = tmux.capture_cells()[row - 1]
    return [col for col, cell in enumerate(cells, start=1) if cell.style.reverse]


def check_fields(tmux):
    """Enter on "/C:" and "/CMD": the field of 5 or 32 cells is reversed, and nothing beside it
    on its row but the highlighted label."""
    for row, width in ((BUFFER_ROW, 5), (CMD_ROW, 32)):
        go_to(tmux, row, reversed_row)
        label = reversed_cols(tmux, row)
        assert label and max(label) < VALUE_COL, "the label is not highlighted: %r" % label
        tmux.send_when_waiting("Enter")
        field = list(range(VALUE_COL, VALUE_COL + width))
        tmux.wait_until(lambda: reversed_cols(tmux, row) == label + field, LONG_S,
                        "the field of row %d in reverse video" % row)
        tmux.send_keys("Enter")
        tmux.wait_until(lambda: reversed_cols(tmux, row) == label, LONG_S,
                        "the editor of row %d to close" % row)


def check_fields_when_started(binary, args, env=None):
    """The launcher started with `args` (and `env`): each row's editor field, then F10."""
    launch = Launch(binary)
    try:
        with TmuxSession([launch.tova] + args, cwd=launch.home, drives="C=" + launch.drive_c,
                         env=env) as tmux:
            tmux.wait_for(lambda rows: QB_NAME in rows[1], LONG_S)
            check_fields(tmux)
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


class MonochromeEditorTest(unittest.TestCase):
    def test_the_editor_field_is_reversed_under_slash_b(self):
        check_fields_when_started(BINARY, ["/B"])

    def test_the_editor_field_is_reversed_under_no_color(self):
        check_fields_when_started(BINARY, [], {"NO_COLOR": "1"})


if __name__ == "__main__":
    case_runner.main(["BINARY"])
