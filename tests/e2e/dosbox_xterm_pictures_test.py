"""A DOS program's graphics in a real xterm started as a VT340 (which shows sixel images), on a
private Xvfb: the launcher runs a program drawing a known picture in each family of modes (CGA,
16 colours in planes, 256 colours, and one that changes its palette), and the picture xterm
shows is compared, region by region, with what DOSBox's own window shows of the same program on
the same X server. A 40-column text mode shows on double-width lines, as wide as the window.

Skipped when Xvfb, xterm, xdotool, xwininfo or xwd is missing.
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
from dos_sessions import DosLaunch  # noqa: E402
from processes import process_running, wait_for_key_wait  # noqa: E402
from x_server import Screenshot, XServer, poll_until, run  # noqa: E402

BINARY = None
PROGRAMS = None
TOOLS = ("Xvfb", "xterm", "xdotool", "xwininfo", "xwd", "dosbox")
DEADLINE_S = 30.0
# Each channel may differ this much: sixel colours are sent in per cent.
TOLERANCE = 6


def regions(fake):
    """The picture's size and the middles of the regions of one colour the program draws (see
    tests/dos/pictures.asm), in its own pixels."""
    if fake in ("PICT13.COM", "PAL13.COM"):
        return 320, 200, [(j * 20 + 10, int(i * 12.5 + 6)) for i in range(16) for j in range(16)]
    if fake == "PICT12.COM":
        return 640, 480, [(b * 80 + 40, y) for b in range(8) for y in (120, 360)]
    return 320, 200, [(q * 80 + 40, y) for q in range(4) for y in (50, 150)]


def close_enough(a, b):
    return all(abs((a >> s & 0xFF) - (b >> s & 0xFF)) <= TOLERANCE for s in (0, 8, 16))


def find_window(display, *query):
    result = subprocess.run(["xdotool", "search", *query], capture_output=True, text=True,
                            env=dict(os.environ, DISPLAY=display))
    windows = result.stdout.split()
    return windows[-1] if windows else None


def shot(display, window):
    data = run(["xwd", "-silent", "-id", window], display)
    image = Screenshot(data)
    image.data = data
    return image


class DosboxXtermPicturesTest(unittest.TestCase):
    def setUp(self):
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            self.skipTest("missing: " + ", ".join(missing))
        # Room for xterm's window (at 0,0) and DOSBox's beside it (SDL_VIDEO_WINDOW_POS): without
        # a backing store a shot of a window that another covers reads the other's pixels.
        self.x = XServer(screen="2000x1000x24")
        self.processes = []
        self.dir = tempfile.mkdtemp(prefix="tova-xterm-pictures-")

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                # DOSBox takes SIGTERM only between its frames: killed.
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=DEADLINE_S)
        self.x.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, argv, env, cwd):
        process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        return process

    def dosbox_window(self, fake):
        """DOSBox's own window showing `fake`, once the picture is drawn."""
        folder = os.path.join(self.dir, fake.split(".")[0])
        os.makedirs(folder)
        shutil.copy(os.path.join(PROGRAMS, fake), folder)
        conf = os.path.join(folder, "window.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n"
                    "[render]\nframeskip=0\n[midi]\nmpu401=none\nmididevice=none\n"
                    "[autoexec]\nmount c \"%s\"\nc:\n%s\n" % (folder, fake))
        self.start(["dosbox", "-conf", conf],
                   {"DISPLAY": self.x.display, "HOME": folder, "SDL_AUDIODRIVER": "dummy",
                    "SDL_VIDEO_WINDOW_POS": "1200,0", "PATH": "/usr/bin:/bin"}, folder)
        window = poll_until(lambda: find_window(self.x.display, "--name", "DOSBox"),
                            "DOSBox's window")
        width, height, points = regions(fake)

        def drawn():
            image = shot(self.x.display, window)
            # The window has the mode's size (or twice it); the picture is drawn (DOSBox's logo
            # and prompt gone) once the first region is black and most others are not.
            sx, sy = image.width // width, image.height // height
            if sx < 1 or sy < 1:
                return None
            colours = [image.pixel(x * sx + sx // 2, y * sy + sy // 2) for x, y in points]
            lit = sum(1 for c in colours if c != 0)
            return colours[0] == 0 and 2 * lit >= len(colours)
        poll_until(drawn, "DOSBox's window to show %s" % fake)
        return window

    def xterm_picture(self, fake):
        """The launcher in xterm as a VT340 running `fake`: the window's screenshot once the
        picture shows, and where it lies in it (left, top, scale)."""
        launch = DosLaunch(BINARY, PROGRAMS)
        self.addCleanup(launch.cleanup)
        launch.install(fake, "QB.COM")
        env = {"DISPLAY": self.x.display, "HOME": launch.home, "LANG": "C.UTF-8",
               "PATH": launch.qb_dir + ":/usr/local/bin:/usr/bin:/bin",
               "TOVA_DRIVES": "C=%s;D=%s" % (launch.drive_c, launch.drive_d)}
        name = "tova-pictures-%d" % os.getpid()
        xterm = self.start(["xterm", "-ti", "vt340", "-name", name, "-geometry", "80x25+0+0",
                            "-b", "0", "-fa", "Monospace", "-fs", "14", "-tn", "xterm-256color",
                            "-e", launch.tova], env, launch.home)
        window = poll_until(lambda: find_window(self.x.display, "--classname", name),
                            "the xterm window")
        pid = poll_until(lambda: process_running(launch.tova, xterm.pid), "the launcher")
        wait_for_key_wait(pid, None, DEADLINE_S)
        image = shot(self.x.display, window)
        # Keys go to the window under the pointer: there is no window manager.
        run(["xdotool", "mousemove", "--window", window, "20", "20"], self.x.display)
        run(["xdotool", "key", "F7"], self.x.display)
        if fake == "COLS40.COM":
            return window, 0, 0, 1, 1
        width, height, points = regions(fake)
        # As the launcher lays the picture out: on the 80 x 25 cells less the last row, the
        # 200-row modes twice as tall and the 320-column ones twice as wide, by a whole factor.
        cell_w, cell_h = image.cell_w, image.cell_h
        room_w, room_h = 80 * cell_w, 24 * cell_h
        double_x, double_y = (2 if width <= 320 else 1), (2 if height <= 200 else 1)
        factor = min(room_w // (width * double_x), room_h // (height * double_y))
        self.assertGreaterEqual(factor, 1, "cells of %d x %d" % (cell_w, cell_h))
        sx, sy = factor * double_x, factor * double_y
        left = image.border_x + (room_w - width * sx) // 2 // cell_w * cell_w
        top = image.border_y + (room_h - height * sy) // 2 // cell_h * cell_h

        return window, left, top, sx, sy

    def compare(self, fake):
        width, height, points = regions(fake)
        dosbox_window = self.dosbox_window(fake)
        window, left, top, sx, sy = self.xterm_picture(fake)

        # Both shot again each time: the program may still be drawing (or changing its palette).
        def differences():
            dosbox = shot(self.x.display, dosbox_window)
            wx, wy = dosbox.width // width, dosbox.height // height
            picture = shot(self.x.display, window)
            wrong = []
            for x, y in points:
                want = dosbox.pixel(x * wx + wx // 2, y * wy + wy // 2)
                got = picture.pixel(left + x * sx + sx // 2, top + y * sy + sy // 2)
                if not close_enough(got, want):
                    wrong.append(((x, y), "%06x" % got, "DOSBox %06x" % want))
            return dosbox, picture, wrong
        # The verdict is that of the last pair shot: shooting again after a match would race
        # DOSBox's own repainting of its window.
        last = []

        def matched():
            last[:] = [differences()]
            return not last[0][2]
        try:
            poll_until(matched, "xterm to show %s as DOSBox does" % fake)
        finally:
            dosbox, picture, wrong = last[0] if last else differences()
            # TOVA_PICTURE_SHOTS names a folder for both screenshots, to look at.
            if os.environ.get("TOVA_PICTURE_SHOTS"):
                for what, image in (("dosbox", dosbox), ("xterm", picture)):
                    path = os.path.join(os.environ["TOVA_PICTURE_SHOTS"], what + ".xwd")
                    with open(path, "wb") as f:
                        f.write(image.data)
        self.assertEqual(wrong, [], fake)

    def test_the_256_colour_mode_shows_as_dosboxs_window_shows_it(self):
        self.compare("PICT13.COM")

    def test_a_changed_palette_shows_as_dosboxs_window_shows_it(self):
        self.compare("PAL13.COM")

    def test_the_16_colour_planes_show_as_dosboxs_window_shows_them(self):
        self.compare("PICT12.COM")

    def test_cga_shows_as_dosboxs_window_shows_it(self):
        self.compare("PICT04.COM")

    def test_a_40_column_mode_shows_on_double_width_lines(self):
        # The program's marks: "TOP" from column 0 of row 0, "RIGHT" ending in column 39 of
        # row 1, each character two cells wide; nothing where the 40 columns would stand
        # centred in single width (columns 20-59).
        window, _, _, _, _ = self.xterm_picture("COLS40.COM")

        def doubled():
            image = shot(self.x.display, window)
            return (all(image.has_glyph(0, col) for col in range(6)) and
                    image.has_glyph(1, 79) and image.has_glyph(1, 70) and
                    not any(image.has_glyph(row, col) for row in (0, 1) for col in range(20, 60)))
        poll_until(doubled, "the 40 columns on double-width lines")


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
