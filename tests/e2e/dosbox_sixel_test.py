"""F7 with a DOS program drawing graphics, in a pseudo-terminal that answers as xterm does as a
VT340 (it takes sixel images, has 1024 colour registers and cells of 10 x 20 pixels): TOVA's
images, decoded as a terminal paints them, show the program's picture pixel by pixel in every
family of modes and in a palette the program changes; a one-pixel change is sent as one band of
six pixel rows; back in text mode the image is cleared away.

    dosbox_sixel_test.py path/to/tova path/to/fake/dos/programs
"""

import os
import pty
import re
import select
import signal
import struct
import sys
import time
import fcntl
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import case_runner  # noqa: E402
from dos_sessions import DosLaunch  # noqa: E402
from processes import reading_terminal  # noqa: E402
from sixel_image import IMAGE, Canvas  # noqa: E402

BINARY = None
PROGRAMS = None
DEADLINE_S = 30.0
F7 = b"\x1b[18~"
ANSWERS = [
    (rb"\x1b\[>c", b"\x1b[>19;379;0c"),
    (rb"\x1b\[c", b"\x1b[?63;1;2;3;4;6;9;15;16;22;28c"),
    (rb"\x1b\[>0q", b"\x1bP>|XTerm(379)\x1b\\"),
    (rb"\x1b\[\?1;1;0S", b"\x1b[?1;0;1024S"),
    (rb"\x1b\[16t", b"\x1b[6;20;10t"),
]
QUERIES = re.compile(b"|".join(pattern for pattern, _ in ANSWERS))


def eight(six):
    return (six << 2 | six >> 4) & 0xFF


def as_sent(rgb):
    """A colour as a sixel image carries it: in per cent."""
    return sum(((((rgb >> s & 0xFF) * 100 + 127) // 255 * 255 + 50) // 100) << s
               for s in (16, 8, 0))


def vga_palette():
    """The VGA BIOS's 256 colours (the 16 text colours, 16 greys, 9 blocks of 24 hues)."""
    colours = []
    for i in range(16):
        level = 0x15 if i & 8 else 0
        on = [level + (0x2A if i & bit else 0) for bit in (4, 2, 1)]
        colours.append(on)
    colours[6] = [0x2A, 0x15, 0]
    greys = [0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63]
    colours += [[g, g, g] for g in greys]
    levels = [(0, 16, 31, 47, 63), (31, 39, 47, 55, 63), (45, 49, 54, 58, 63),
              (0, 7, 14, 21, 28), (14, 17, 21, 24, 28), (20, 22, 24, 26, 28),
              (0, 4, 8, 12, 16), (8, 10, 12, 14, 16), (11, 12, 13, 15, 16)]
    wheel = ([0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0],
             [0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1],
             [4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4])
    for block in levels:
        for hue in range(24):
            colours.append([block[wheel[c][hue]] for c in range(3)])
    colours += [[0, 0, 0]] * 8
    return [eight(r) << 16 | eight(g) << 8 | eight(b) for r, g, b in colours]


VGA = vga_palette()
CGA = [0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF]  # palette 1 at high intensity


def picture_of(fake):
    """(width, height, colour of (x, y)) of what the program draws (tests/dos/pictures.asm)."""
    if fake in ("PICT13.COM", "PAL13.COM"):
        palette = list(VGA)
        if fake == "PAL13.COM":
            palette[4] = 0xFF00FF
        return 320, 200, lambda x, y: palette[(y * 16 // 200) * 16 + x // 20]
    if fake == "PICT12.COM":
        return 640, 480, lambda x, y: VGA[(8 if y >= 240 else 0) + x * 8 // 640]
    return 320, 200, lambda x, y: CGA[x * 4 // 320 if y < 100 else 3 - x * 4 // 320]


class SixelTerminal:
    """TOVA in a pty that answers as xterm as a VT340 does."""

    def __init__(self, launch):
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": launch.home,
               "PATH": launch.qb_dir + ":/usr/local/bin:/usr/bin:/bin",
               "TOVA_DRIVES": "C=%s;D=%s" % (launch.drive_c, launch.drive_d)}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(launch.home)
            os.execve(launch.tova, [launch.tova], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 800, 500))
        self.data = b""

    def read(self, timeout=0.05):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return
        tail = self.data[-16:]
        self.data += chunk
        for query in QUERIES.finditer(tail + chunk):
            if query.end() > len(tail):
                for pattern, reply in ANSWERS:
                    if re.fullmatch(pattern, query.group()):
                        os.write(self.fd, reply)

    def wait_until(self, condition, what):
        deadline = time.monotonic() + DEADLINE_S
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; the last output: %r" % (
                    what, self.data[-300:]))
            self.read()

    def write(self, data):
        os.write(self.fd, data)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except OSError:
            pass
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and os.waitpid(self.pid, os.WNOHANG)[0] == 0:
            self.read(0.05)
        os.close(self.fd)


class DosboxSixelTest(unittest.TestCase):
    def run_program(self, fake):
        launch = DosLaunch(BINARY, PROGRAMS)
        self.addCleanup(launch.cleanup)
        launch.install(fake, "QB.COM")
        term = SixelTerminal(launch)
        self.addCleanup(term.close)
        term.wait_until(lambda: b"QuickBasic 4.5" in term.data, "the launcher")
        # Its key waits drop keys typed ahead: F7 once it waits for one (its output read
        # meanwhile, so that it is not held up writing).
        term.wait_until(lambda: reading_terminal(term.pid), "the launcher to wait for a key")
        term.read(0)
        term.data = b""
        term.write(F7)
        return term

    def wrong_pixels(self, canvas, width, height, scale, colour):
        wrong = []
        for y in range(height * scale):
            for x in range(width * scale):
                want = as_sent(colour(x // scale, y // scale))
                if canvas.at(x, y) != want:
                    wrong.append((x, y, canvas.at(x, y), want))
                    if len(wrong) > 5:
                        return wrong
        return wrong

    def shows(self, term, fake, scale, place):
        """Waits until the images sent so far paint `fake`'s picture exactly."""
        width, height, colour = picture_of(fake)
        state = {"canvas": None, "wrong": None}

        def painted():
            canvas = Canvas(width * scale, height * scale)
            canvas.feed(term.data)
            state["canvas"] = canvas
            state["wrong"] = canvas.images and self.wrong_pixels(canvas, width, height, scale,
                                                                 colour)
            return canvas.images and not state["wrong"]
        try:
            term.wait_until(painted, "%s's picture" % fake)
        except AssertionError:
            self.fail("%s: pixels wrong (x, y, shown, wanted): %s" % (fake, state["wrong"]))
        # Every image where the first one is: the cells' place of the picture's top left.
        places = set(re.findall(rb"\x1b\[(\d+);(\d+)H\x1bP", term.data))
        self.assertEqual(places, {place}, fake)
        return state["canvas"]

    def test_every_family_of_modes_shows_pixel_by_pixel(self):
        # On 80 x 24 cells of 10 x 20 (800 x 480), centred by whole cells: 320 x 200 twice its
        # size, 640 x 480 at its own.
        for fake, scale, place in (("PICT13.COM", 2, (b"3", b"9")), ("PAL13.COM", 2, (b"3", b"9")),
                                   ("PICT04.COM", 2, (b"3", b"9")),
                                   ("PICT12.COM", 1, (b"1", b"9"))):
            with self.subTest(fake=fake):
                term = self.run_program(fake)
                self.shows(term, fake, scale, place)
                term.write(b"\x1b")

    def test_a_one_pixel_change_is_one_band_and_text_mode_takes_the_picture_away(self):
        term = self.run_program("PICT13.COM")
        canvas = self.shows(term, "PICT13.COM", 2, (b"3", b"9"))
        images = len(IMAGE.findall(term.data))
        # The program sets pixel (0, 0) to colour 1 on a key.
        term.write(b"x")
        term.wait_until(lambda: len(IMAGE.findall(term.data)) > images, "the changed pixel")
        update = list(IMAGE.finditer(term.data))[-1].group(0)
        canvas.feed(update)
        self.assertEqual(canvas.bands_painted, 1)
        self.assertLess(len(update), 200, update)
        for x, y in ((0, 0), (1, 1)):
            self.assertEqual(canvas.at(x, y), as_sent(VGA[1]))
        self.assertEqual(canvas.at(2, 0), as_sent(VGA[0]))
        # Esc: the program ends in mode 3; the screen is cleared after the last image.
        term.write(b"\x1b")
        term.wait_until(lambda: b"\x1b[2J" in term.data[term.data.rfind(b"\x1b\\"):],
                        "the image cleared away")


if __name__ == "__main__":
    case_runner.main(["BINARY", "PROGRAMS"])
