"""The README's two commands, as typed, one after the other in one shell, on a fresh clone: the
first builds the launcher alone and starts it (left with F10), and leaves the shell where it was;
the second then works from that same shell. The commands are read out of the README, so the test
and the README cannot drift apart. The clone holds what is committed (the source tree's HEAD).

The second command builds and runs every test (this one among them, which then only reports that
it is already running) and takes long: by default the test stops it once its first workflow has
configured and is building; with TOVA_README_FULL=1 it runs to its end.

The commands run twice: for a user without DOSBox of their own, and for a DOSBox user whose
configuration's [autoexec] mounts C: on ~/dos, where the clone is not (the launcher's directory
then gets a drive of its own).

Run: python3 readme_test.py path/to/tova path/to/source-tree [CASE ...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import dosbox_user_home  # noqa: E402
from launcher_screens import QB_TITLE  # noqa: E402
from processes import process_running  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

BINARY = None
SOURCE = None
NESTED = "TOVA_README_TEST_RUNNING"
# A clean build of the launcher on a loaded machine.
FIRST_S = 900.0
# The second command to its end: every workflow, the fuzzers included.
FULL_S = 4 * 3600.0
STARTED_S = 900.0


def readme_commands(readme):
    """The indented command lines of the README's section "The two commands"."""
    section = re.search(r"^## The two commands\n(.*?)(?=^## )", readme, re.M | re.S)
    assert section, "the README has no section 'The two commands'"
    commands = [line[4:] for line in section.group(1).splitlines()
                if line.startswith("    ") and line.strip()]
    assert len(commands) == 2, commands
    return commands


class Prompts:
    """The shell appends "STATUS PWD" to a file at each prompt: the status of the command before
    it and where the shell stands."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, tmux, count, timeout, what):
        tmux.wait_until(lambda: len(self.lines()) >= count, timeout, what)
        status, _, where = self.lines()[count - 1].partition(" ")
        return int(status), where


def building(build):
    """Whether the build in `build` has configured and compiled a first object."""
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        return False
    for _, _, files in os.walk(os.path.join(build, "CMakeFiles")):
        if any(name.endswith(".o") for name in files):
            return True
    return False


class ReadmeTest(unittest.TestCase):
    def test_two_commands_on_a_fresh_clone(self):
        self.run_two_commands(dosbox_user=False)

    def test_two_commands_on_a_fresh_clone_for_a_dosbox_user(self):
        self.run_two_commands(dosbox_user=True)

    def run_two_commands(self, dosbox_user):
        # The commands build a launcher of their own: BINARY is not used.
        if os.environ.get(NESTED):
            self.skipTest("the README's commands are already being run by this test")
        full = os.environ.get("TOVA_README_FULL") == "1"
        base = tempfile.mkdtemp(prefix="tova-readme-")
        try:
            clone = os.path.join(base, "tova")
            subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", SOURCE, clone], check=True)
            with open(os.path.join(clone, "README.md")) as f:
                first, second = readme_commands(f.read())
            prompts = Prompts(os.path.join(base, "prompts"))
            env = {"PS1": "$ ", NESTED: "1",
                   "PROMPT_COMMAND": 'printf "%%s %%s\\n" "$?" "$PWD" >>"%s"' % prompts.path}
            home = None
            if dosbox_user:
                home = os.path.join(base, "home")
                os.makedirs(os.path.join(home, "dos"))
                dosbox_user_home(home, "~/dos")
            with TmuxSession(["bash", "--noprofile", "--norc", "-i"], cwd=clone, env=env,
                             home=home) as tmux:
                assert prompts.wait_for(tmux, 1, 30.0, "the shell") == (0, clone)

                tmux.send_literal(first)
                tmux.send_keys("Enter")
                tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21], FIRST_S)
                launcher = os.path.join(clone, "build", "launcher")
                assert not os.path.exists(os.path.join(launcher, "tests")), "tests were built"
                with open(os.path.join(launcher, "CMakeCache.txt")) as f:
                    cache = f.read()
                for wanted_by_tests in ("GTest", "benchmark_DIR", "Python3"):
                    assert wanted_by_tests not in cache, \
                        "the launcher alone sought " + wanted_by_tests
                tmux.send_when_waiting("F10", pid=process_running(os.path.join(launcher, "tova"),
                                                                  tmux.pane_pid()))
                assert prompts.wait_for(tmux, 2, 60.0, "the first command to end") == (0, clone), \
                    tmux.screen_text()

                tmux.send_literal(second)
                tmux.send_keys("Enter")
                if full:
                    status, where = prompts.wait_for(tmux, 3, FULL_S, "the second command to end")
                    assert (status, where) == (0, clone), tmux.screen_text()
                else:
                    dev = os.path.join(clone, "build", "dev")
                    tmux.wait_until(lambda: building(dev) or len(prompts.lines()) >= 3, STARTED_S,
                                    "the second command to configure and build")
                    assert len(prompts.lines()) < 3, "the second command ended early:\n%s" \
                        % tmux.screen_text()
                    tmux.send_keys("C-c")
                    prompts.wait_for(tmux, 3, 120.0, "the interrupted build to end")
                assert "No such file or directory" not in tmux.screen_text(), tmux.screen_text()
            if not full:
                print("the second command ran up to its first build")
        finally:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    case_runner.main(["BINARY", "SOURCE"])
