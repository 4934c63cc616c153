"""The value editors on the black-and-white display ("/B", or NO_COLOR): the field shows in
reverse video, cell by cell, unlike the window around it."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launch_test import LONG_S, Launch  # noqa: E402
from row_actions_test import BUFFER_ROW, CMD_ROW, VALUE_COL  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

QB_TITLE = "TOVA for QuickBasic 4.5"


def reversed_cols(tmux, row):
    """The 1-based columns of screen row `row` shown in reverse video."""
    cells = tmux.capture_cells()[row - 1]
    return [col for col, cell in enumerate(cells, start=1) if cell.style.reverse]


def highlighted_row(tmux):
    """The screen row whose label (from column 12) is reversed: the highlight in black and
    white."""
    for number, cells in enumerate(tmux.capture_cells(), start=1):
        if 4 <= number <= 15 and cells[11].style.reverse:
            return number
    return None


def go_to(tmux, screen_row):
    while highlighted_row(tmux) != screen_row:
        before = highlighted_row(tmux)
        assert before is not None, "no highlight:\n" + tmux.screen_text()
        tmux.send_when_waiting("Down" if before < screen_row else "Up")
        tmux.wait_until(lambda: highlighted_row(tmux) != before, what="the highlight to move")


def check_fields(tmux):
    """Enter on "/C:" and "/CMD": the field of 5 or 32 cells is reversed, and nothing beside it
    on its row but the highlighted label."""
    for row, width in ((BUFFER_ROW, 5), (CMD_ROW, 32)):
        go_to(tmux, row)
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
            tmux.wait_for(lambda rows: QB_TITLE in rows[1], LONG_S)
            check_fields(tmux)
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit() == 0
    finally:
        launch.cleanup()


def test_the_editor_field_is_reversed_under_slash_b(binary):
    check_fields_when_started(binary, ["/B"])


def test_the_editor_field_is_reversed_under_no_color(binary):
    check_fields_when_started(binary, [], {"NO_COLOR": "1"})


if __name__ == "__main__":
    case_runner.main(["BINARY"])
