"""Which configuration the DOSBox in use reads is asked once, not at every start.

Without TOVA_DRIVES the launcher's drives come from the configuration that DOSBox names with
-printconf. Two starts ask DOSBox once: the second takes the answer from
~/.cache/tova/dosbox-config. Once the DOSBox program changes, the next start asks again.

    dos_config_cache_test.py path/to/tova
"""

import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from launcher_screens import LONG_S, wait_for_qb_screen  # noqa: E402
from tmux_session import TmuxSession, copy_binary  # noqa: E402

BINARY = None
COUNTING_DOSBOX = """#!/bin/sh
[ "$1" = -printconf ] || exit 1
echo asked >>"%(calls)s"
echo "%(config)s"
"""


class CountingDosbox:
    """A DOSBox that counts its -printconf calls and names a configuration outside HOME that
    mounts C:, where the launcher lies: the launcher starts only when it read that one."""

    def __init__(self, binary):
        self.base = tempfile.mkdtemp(prefix="tova-confcache-")
        drive_c = os.path.join(self.base, "c")
        self.tova_dir = os.path.join(drive_c, "TOVA")
        self.home = os.path.join(self.base, "home")
        for directory in (self.tova_dir, self.home, os.path.join(self.base, "conf")):
            os.makedirs(directory)
        self.tova = copy_binary(binary, self.tova_dir, "tova")
        config = os.path.join(self.base, "conf", "my dosbox.conf")
        with open(config, "w") as f:
            f.write("[autoexec]\nmount c \"%s\"\n" % drive_c)
        self.calls = os.path.join(self.base, "calls")
        self.dosbox = os.path.join(self.base, "dosbox")
        with open(self.dosbox, "w") as f:
            f.write(COUNTING_DOSBOX % {"calls": self.calls, "config": config})
        os.chmod(self.dosbox, 0o755)
        self.cache = os.path.join(self.home, ".cache", "tova", "dosbox-config")

    def start_and_leave(self):
        with TmuxSession([self.tova], cwd=self.tova_dir, home=self.home,
                         env={"TOVA_DOSBOX": self.dosbox}) as tmux:
            wait_for_qb_screen(tmux)
            tmux.send_when_waiting("F10")
            assert tmux.wait_exit(LONG_S) == 0

    def asked(self):
        if not os.path.exists(self.calls):
            return 0
        with open(self.calls) as f:
            return len(f.readlines())

    def cleanup(self):
        shutil.rmtree(self.base, ignore_errors=True)


class DosConfigCacheTest(unittest.TestCase):
    def test_two_starts_ask_dosbox_once(self):
        dosbox = CountingDosbox(BINARY)
        try:
            dosbox.start_and_leave()
            assert dosbox.asked() == 1
            assert stat.S_IMODE(os.stat(dosbox.cache).st_mode) == 0o600
            dosbox.start_and_leave()
            assert dosbox.asked() == 1, "the second start asked DOSBox again"
            # Another DOSBox in its place (here: the same one, touched) is asked again.
            status = os.stat(dosbox.dosbox)
            os.utime(dosbox.dosbox, ns=(status.st_atime_ns, status.st_mtime_ns + 1_000_000_000))
            dosbox.start_and_leave()
            assert dosbox.asked() == 2
        finally:
            dosbox.cleanup()


if __name__ == "__main__":
    case_runner.main(["BINARY"])
