"""`cmake --install` into a temporary prefix (or by default into the ~/.local of the HOME it
runs with): the launcher, the tova command and the manual page
where the README says; the installed command starts the launcher from any directory, by its path
and through a link on PATH, and the launcher may save into its own file there; the installed
manual page lints clean. Installing again keeps the settings; over a launcher its user may not
read, it warns and keeps the old one as tova.saved; on a disk too full for that copy it installs
nothing and leaves no torn copy. Linking the launcher again in the build keeps its settings the
same way.

Run: python3 install_test.py path/to/tova path/to/build-directory [CASE ...]
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import dosbox_user_home  # noqa: E402
from launcher_screens import QB_TITLE, switch_value  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BINARY = None
BUILD = None
DEADLINE_S = 30.0
# Relative to the prefix.
LAUNCHER = "lib/tova/tova"
COMMAND = "bin/tova"
MAN_PAGE = "share/man/man1/tova.1"
RELINK = os.path.join(SOURCE, "tools", "relink_settings.cmake")


def reachable_by_others(path):
    """Whether a user without privileges may read `path`: every directory above it searchable
    by others, and the file readable by them."""
    path = os.path.abspath(path)
    if not os.stat(path).st_mode & 0o004:
        return False
    directory = os.path.dirname(path)
    while True:
        if not os.stat(directory).st_mode & 0o001:
            return False
        if directory == "/":
            return True
        directory = os.path.dirname(directory)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tova-install-")
        self.prefix = os.path.join(self.base, "prefix")
        self.addCleanup(shutil.rmtree, self.base, ignore_errors=True)
        self.installed = self.install()

    def install(self):
        result = self.run_install()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("Warning", result.stderr)
        return result.stdout

    def run_install(self, preexec_fn=None):
        return subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix],
                              capture_output=True, text=True, timeout=DEADLINE_S,
                              preexec_fn=preexec_fn)

    def test_the_default_prefix_is_the_installing_users_home(self):
        # Not the HOME of whoever configured the build; without a HOME, nothing is installed.
        other = os.path.join(self.base, "another user")
        os.makedirs(other)
        for home, installed in ((other, True), ("", False), ("relative", False)):
            with self.subTest(home=home):
                result = subprocess.run(["cmake", "--install", BUILD],
                                        env=dict(os.environ, HOME=home), cwd=self.base,
                                        capture_output=True, text=True, timeout=DEADLINE_S)
                if installed:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    for relative in (LAUNCHER, COMMAND, MAN_PAGE):
                        self.assertTrue(os.path.isfile(os.path.join(other, ".local", relative)),
                                        result.stdout)
                else:
                    self.assertNotEqual(result.returncode, 0, result.stdout)
                    self.assertIn("give a prefix with --prefix", " ".join(result.stderr.split()))
                    self.assertNotIn("Installing", result.stdout)

    def test_linking_the_launcher_again_keeps_the_settings_saved_in_it(self):
        # The build's steps around the link, with the installed launcher as the old build and the
        # build's own as the new link. Where the settings cannot be carried (an old file that is
        # no launcher), the build warns, goes on, and keeps the old file as tova.saved.
        built = os.path.join(self.base, "build", "tova")
        os.makedirs(os.path.dirname(built))
        shutil.copy(os.path.join(self.prefix, LAUNCHER), built)
        saved = self.save_settings(built)

        def relink(old=None):
            if old is not None:
                with open(built, "wb") as f:
                    f.write(old)
            keep = subprocess.run(["cmake", "-DSTEP=keep", "-DLAUNCHER=" + built, "-P", RELINK],
                                  capture_output=True, text=True, timeout=DEADLINE_S)
            self.assertEqual(keep.returncode, 0, keep.stderr)
            shutil.copy(BINARY, built)  # the link
            carry = subprocess.run(["cmake", "-DSTEP=carry", "-DLAUNCHER=" + built,
                                    "-DCARRY=" + os.path.join(BUILD, "settings_carry"),
                                    "-P", RELINK],
                                   capture_output=True, text=True, timeout=DEADLINE_S)
            self.assertEqual(carry.returncode, 0, carry.stderr)
            return carry.stderr

        self.assertNotIn("Warning", relink())
        with open(built, "rb") as f:
            self.assertEqual(f.read(), saved, "the saved settings were lost")
        self.assertEqual(os.listdir(os.path.dirname(built)), ["tova"])
        warned = " ".join(relink(b"no launcher").split())
        self.assertIn("not carried into the new build", warned)
        self.assertIn("kept as %s.saved" % built, warned)
        with open(built + ".saved", "rb") as f:
            self.assertEqual(f.read(), b"no launcher")
        self.assertTrue(os.access(built, os.X_OK), "no new launcher")

    def save_settings(self, launcher, command=None, cwd=None):
        """Turns the fourth switch on and saves it with F6 into `launcher` (started as `command`,
        itself by default, in `cwd`, its own directory by default); its new content."""
        with TmuxSession([command or launcher], cwd=cwd or os.path.dirname(launcher),
                         drives="C=%s" % self.base) as tmux:
            tmux.wait_for(lambda r: QB_TITLE in r[1] and switch_value(r, 4) == "OFF", DEADLINE_S)
            for key in ("Down", "Down", "Enter"):
                tmux.send_when_waiting(key)
            tmux.wait_for(lambda r: switch_value(r, 4) == "ON ", DEADLINE_S)
            before = os.stat(launcher).st_ino
            tmux.send_when_waiting("F6")
            tmux.wait_until(lambda: os.stat(launcher).st_ino != before, DEADLINE_S, "the save")
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)
        with open(launcher, "rb") as f:
            return f.read()

    def test_installing_over_a_launcher_it_may_not_read_warns_and_keeps_it(self):
        launcher = os.path.join(self.prefix, LAUNCHER)
        with open(launcher, "rb") as f:
            old = f.read()
        os.chmod(launcher, 0o200)
        as_user = None
        if os.geteuid() == 0:
            # Root reads any file: the install runs as nobody, who owns the prefix (and the
            # build's manifest, which it writes at the end).
            if not reachable_by_others(os.path.join(BUILD, "cmake_install.cmake")):
                self.skipTest("nobody cannot read the build directory " + BUILD)
            nobody = 65534
            os.chmod(self.base, 0o755)
            for directory, _, files in os.walk(self.prefix):
                for name in [directory] + [os.path.join(directory, f) for f in files]:
                    os.chown(name, nobody, nobody)
            manifest = os.path.join(BUILD, "install_manifest.txt")
            open(manifest, "a").close()
            os.chown(manifest, nobody, nobody)

            def as_user():
                os.setgroups([])
                os.setgid(nobody)
                os.setuid(nobody)
        result = self.run_install(as_user)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("not carried over", result.stderr)
        self.assertIn("kept as %s.saved" % launcher, " ".join(result.stderr.split()))
        os.chmod(launcher + ".saved", 0o644)
        with open(launcher + ".saved", "rb") as f:
            self.assertEqual(f.read(), old, "the old launcher was not kept whole")
        self.assertTrue(os.access(launcher, os.X_OK), "no new launcher")

    def test_a_disk_too_full_for_the_old_launcher_installs_nothing_and_leaves_no_torn_copy(self):
        launcher = os.path.join(self.prefix, LAUNCHER)
        with open(launcher, "rb") as f:
            old = f.read()
        # Writes past half the launcher's size fail, as on a disk that is full.
        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (len(old) // 2, len(old) // 2))
        result = self.run_install(small_disk)
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("nothing was installed", " ".join(result.stderr.split()))
        self.assertEqual(sorted(os.listdir(os.path.dirname(launcher))), ["tova"])
        with open(launcher, "rb") as f:
            self.assertEqual(f.read(), old, "the installed launcher changed")

    def test_the_files_are_where_the_readme_says(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        for relative, mode in ((LAUNCHER, 0o755), (COMMAND, 0o755), (MAN_PAGE, 0o644)):
            with self.subTest(file=relative):
                self.assertIn("PREFIX/" + relative, readme)
                path = os.path.join(self.prefix, relative)
                self.assertTrue(os.path.isfile(path), self.installed)
                self.assertEqual(os.stat(path).st_mode & 0o777, mode)
        with open(os.path.join(self.prefix, COMMAND)) as f:
            self.assertTrue(f.readline().startswith("#!/bin/sh"), "a shell script")
        lint = subprocess.run(["bash", os.path.join(SOURCE, "tools", "check_man_page.sh"),
                               os.path.join(self.prefix, MAN_PAGE)],
                              capture_output=True, text=True, timeout=DEADLINE_S)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

    def test_the_command_starts_the_launcher_from_anywhere_and_it_may_save(self):
        elsewhere = os.path.join(self.base, "somewhere else")
        on_path = os.path.join(self.base, "on path")
        os.makedirs(elsewhere)
        os.makedirs(on_path)
        os.symlink(os.path.join(self.prefix, COMMAND), os.path.join(on_path, "tova"))
        launcher = os.path.join(self.prefix, LAUNCHER)
        for argv in ([os.path.join(self.prefix, COMMAND)], ["tova", "/B"]):
            with self.subTest(argv=argv):
                before = os.stat(launcher).st_ino
                with TmuxSession(argv, cwd=elsewhere, drives="C=%s" % self.base,
                                 path=on_path + ":/usr/bin:/bin") as tmux:
                    tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21],
                                  DEADLINE_S)
                    tmux.send_when_waiting("F6")
                    tmux.wait_until(lambda: os.stat(launcher).st_ino != before, DEADLINE_S,
                                    "the settings saved into the installed launcher")
                    tmux.send_when_waiting("F10")
                    self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)
        result = subprocess.run(["tova", "--version", "--", "x"], cwd=elsewhere,
                                env={"PATH": on_path + ":/usr/bin:/bin"},
                                capture_output=True, text=True, timeout=DEADLINE_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(result.stdout.startswith("tova (Tova Task Launch Desk) 1.0\n"))

    def test_the_command_starts_the_launcher_for_a_dosbox_user(self):
        # C: is where the user's DOSBox mounts it, and the install lies on no drive of theirs.
        home = os.path.join(self.base, "home")
        os.makedirs(os.path.join(home, "dos"))
        dosbox_user_home(home, "~/dos")
        on_path = os.path.join(home, ".local", "bin")
        os.makedirs(on_path)
        os.symlink(os.path.join(self.prefix, COMMAND), os.path.join(on_path, "tova"))
        with TmuxSession(["tova"], cwd=home, home=home,
                         path=on_path + ":/usr/local/bin:/usr/bin:/bin") as tmux:
            tmux.wait_for(lambda r: QB_TITLE in r[1] and "F10-Exit" in r[21], DEADLINE_S)
            tmux.send_when_waiting("F10")
            self.assertEqual(tmux.wait_exit(DEADLINE_S), 0)

    def test_installing_again_keeps_the_settings_saved_in_the_launcher(self):
        launcher = os.path.join(self.prefix, LAUNCHER)
        saved = self.save_settings(launcher, os.path.join(self.prefix, COMMAND), self.base)
        output = self.install()
        self.assertIn("Installing: %s" % launcher, output, "the launcher was not replaced")
        with open(launcher, "rb") as f:
            self.assertEqual(f.read(), saved, "the saved settings were lost")
        self.assertEqual(sorted(os.listdir(os.path.dirname(launcher))), ["tova"])


if __name__ == "__main__":
    case_runner.main(["BINARY", "BUILD"])
