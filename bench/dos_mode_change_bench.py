#!/usr/bin/env python3
"""Keys typed as a DOS program changes its video mode, counted where they are lost.

    dos_mode_change_bench.py path/to/tova path/to/fake/dos/programs [--tries N] [--workers N]
                             [--program LINES43.COM] [--within MS] [--dosbox PATH]

TOVA runs in a private tmux server (80 x 50), F7 starts a fake QB.COM that switches to its own
text mode (LINES43.COM: 80 x 43, whose window DOSBox sets anew some 50 ms later), and Escape is
typed at a random moment up to --within ms after the program's screen shows in the pane. A try
whose Escape does not end the program within 5 s counts as lost (a second Escape ends it then).
The tries run --workers at a time, as a loaded machine runs them. --dosbox names the DOSBox to
start (TOVA_DOSBOX): a script that starts DOSBox as its child keeps DOSBox's logo, and the other
timing of its start meets the mode change more often.
"""

import argparse
import os
import random
import sys
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from dos_sessions import DosLaunch, quit_tova, run_qb  # noqa: E402
from launcher_screens import wait_for_qb_screen  # noqa: E402


def one_try(tova, programs, program, within_s, dosbox):
    launch = DosLaunch(tova, programs)
    launch.install(program, "QB.COM")
    try:
        with launch.session(rows=50, env={"TOVA_DOSBOX": dosbox} if dosbox else None) as tmux:
            run_qb(tmux)
            tmux.wait_for(lambda rows: any("LAST ROW" in row for row in rows), 30)
            delay = random.uniform(0, within_s)
            time.sleep(delay)
            tmux.send_keys("Escape")
            try:
                wait_for_qb_screen(tmux, 5)
                lost = False
            except AssertionError:
                lost = True
                tmux.send_keys("Escape")
                wait_for_qb_screen(tmux, 10)
            quit_tova(tmux)
            return lost, delay
    finally:
        launch.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tova")
    parser.add_argument("programs")
    parser.add_argument("--tries", type=int, default=200)
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--program", default="LINES43.COM")
    parser.add_argument("--within", type=float, default=80, help="ms after the screen shows")
    parser.add_argument("--dosbox", help="the DOSBox to start")
    args = parser.parse_args()
    with ThreadPoolExecutor(args.workers) as pool:
        results = list(pool.map(lambda _: one_try(os.path.abspath(args.tova),
                                                  os.path.abspath(args.programs), args.program,
                                                  args.within / 1000, args.dosbox),
                                 range(args.tries)))
    lost = [delay for was_lost, delay in results if was_lost]
    print("%s: %d tries, %d keys lost%s" % (
        args.program, len(results), len(lost),
        "" if not lost else " (typed %s ms after the screen showed)" %
        ", ".join("%.0f" % (d * 1000) for d in sorted(lost))))


if __name__ == "__main__":
    main()
