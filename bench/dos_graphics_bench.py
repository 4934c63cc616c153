#!/usr/bin/env python3
"""A DOS program's graphics in TOVA's own terminal, measured from outside.

    dos_graphics_bench.py path/to/tova path/to/fake/dos/programs [--seconds N] [--keys N]

TOVA runs in a pseudo-terminal of 80 x 25 that answers as xterm does as a VT340: it takes sixel
images, has 1024 colour registers and cells of 10 x 20 pixels (so that 320 x 200 shows at twice
its size, 640 x 400). Measured:

  full frame   PICT13.COM's 320 x 200 picture of 256 colours: the bytes of the first image and
               the time from its first byte to its last, against libsixel's img2sixel making a
               sixel image of the same 640 x 400 picture (with and without its own start), and
               against the half blocks TOVA sends where the terminal takes no images
  one pixel    a key makes PICT13.COM change pixel (0, 0): the bytes sent, and how many bands of
               six pixel rows they paint
  sprite       SPRITE.COM moves a 16 x 16 square 35 times a second for --seconds: the bytes a
               second and the images a second sent, and --keys keys typed at random moments
               meanwhile, each timed from its byte on the terminal to the program having read
               it (it writes the key to KEY.TXT as soon as it is read), through XTEST and
               through the BIOS keyboard buffer; beside the same keys to
               the same program in DOSBox's own window (xdotool on a private Xvfb, the xdotool
               process start included)

Python 3 standard library, plus img2sixel (libsixel-bin) for its row, xdotool and Xvfb for the
window's.
"""

import argparse
import os
import random
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dos_terminal_bench import (F7, QB_TITLE, Pty, Setup, percentile,  # noqa: E402
                                start_xvfb)

# What xterm -ti vt340 answers (its name, its attributes, its registers), and cells of 10 x 20.
ANSWERS = {
    rb"\x1b\[>c": b"\x1b[>19;379;0c",
    rb"\x1b\[c": b"\x1b[?63;1;2;3;4;6;9;15;16;22;28c",
    rb"\x1b\[>0q": b"\x1bP>|XTerm(379)\x1b\\",
    rb"\x1b\[\?1;1;0S": b"\x1b[?1;0;1024S",
    rb"\x1b\[16t": b"\x1b[6;20;10t",
    rb"\x1b\[14t": b"\x1b[4;500;800t",
}
QUERY = re.compile(b"|".join(ANSWERS))
IMAGE = re.compile(rb"\x1bP[0-9;]*q(.*?)\x1b\\", re.S)


class AnsweringPty(Pty):
    """The pty, answering the questions TOVA asks as xterm as a VT340 does (or, without
    `sixel`, as the plain xterm the other benchmark's pty is), with each read's time."""

    def __init__(self, setup, env, sixel=True):
        self.sixel = sixel
        self.tail = b""
        self.reads = []  # (time, bytes)
        super().__init__(setup, env)

    def read(self, timeout):
        data = super().read(timeout)
        if data:
            self.reads.append((time.monotonic(), data))
        return data

    def answer(self, data):
        if not self.sixel:
            super().answer(data)
            return
        seen = self.tail + data
        for query in QUERY.finditer(seen):
            if query.end() > len(self.tail):
                for pattern, reply in ANSWERS.items():
                    if re.fullmatch(pattern, query.group()):
                        self.write(reply)
        self.tail = seen[-16:]

    def output(self):
        return b"".join(data for _, data in self.reads)


def bands_painted(body):
    """How many band lines of a sixel image's body hold a sixel that paints something."""
    painted = 0
    for band in body.split(b"-"):
        text = re.sub(rb"#[0-9;]*|![0-9]+|\$|\"[0-9;]*", b"", band)
        painted += 1 if text.strip(b"?") else 0
    return painted


def decode(body, width, height):
    """The image's RGB bytes, row by row (width x height), what it does not paint black."""
    image = bytearray(width * height * 3)
    colours, colour, x, band, i = {}, 0, 0, 0, 0
    while i < len(body):
        c = body[i:i + 1]
        if c == b'"':
            m = re.match(rb'"[0-9;]*', body[i:])
            i += m.end()
            continue
        if c == b"#":
            m = re.match(rb"#([0-9]+)(?:;2;([0-9]+);([0-9]+);([0-9]+))?", body[i:])
            if m.group(2) is not None:
                colours[int(m.group(1))] = tuple((int(v) * 255 + 50) // 100 for v in m.groups()[1:])
            else:
                colour = int(m.group(1))
            i += m.end()
            continue
        if c == b"$":
            x = 0
        elif c == b"-":
            x, band = 0, band + 1
        else:
            count = 1
            if c == b"!":
                m = re.match(rb"!([0-9]+)", body[i:])
                count = int(m.group(1))
                i += m.end()
            bits = body[i] - 63
            rgb = colours.get(colour, (0, 0, 0))
            for _ in range(count):
                for r in range(6):
                    y = band * 6 + r
                    if bits >> r & 1 and x < width and y < height:
                        at = (y * width + x) * 3
                        image[at:at + 3] = bytes(rgb)
                x += 1
        i += 1
    return bytes(image)


def images(term, since=0):
    """The sixel images in what came after the `since`th read: (first, last arrival, body)."""
    found, text, times = [], b"", []
    for at, data in term.reads[since:]:
        times.extend([at] * len(data))
        text += data
    for m in IMAGE.finditer(text):
        found.append((times[m.start()], times[m.end() - 1], m.group(0)))
    return found


def run_until(term, condition, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out; last output %r" % term.output()[-300:])
        term.read(0.02)


def start(binary, programs, fake, sixel=True, with_x=True):
    setup = Setup(binary, programs, fake)
    # No DISPLAY; with Xvfb in PATH the keys take DOSBox's own keyboard (XTEST), without it the
    # BIOS keyboard buffer.
    extra = {} if with_x else {"PATH": setup.qb_dir, "TOVA_DOSBOX": shutil.which("dosbox")}
    term = AnsweringPty(setup, extra, sixel)
    term.wait_for(QB_TITLE)
    term.drain()
    term.reads.clear()
    term.write(F7)
    return setup, term


def full_frame(binary, programs, width=640, height=400):
    setup, term = start(binary, programs, "PICT13.COM")
    try:
        run_until(term, lambda: images(term))
        # Once the program has drawn it all, a resize makes TOVA send the whole picture again.
        term.drain(0.5)
        reads = len(term.reads)
        fcntl.ioctl(term.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 26, 80, 0, 0))
        run_until(term, lambda: images(term, reads))
        first, last, body = images(term, reads)[0]
        term.drain(0.5)
        reads = len(term.reads)
        term.write(b"x")
        run_until(term, lambda: images(term, reads))
        pixel = images(term, reads)[0][2]
        picture = decode(IMAGE.match(body).group(1), width, height)
        term.write(b"\x1b")
        return {"bytes": len(body), "ms": 1000 * (last - first), "picture": picture,
                "pixel_bytes": len(pixel), "pixel_bands": bands_painted(IMAGE.match(pixel).group(1))}
    finally:
        term.close()
        setup.cleanup()


def half_blocks(binary, programs):
    """The same picture where the terminal takes no images: the bytes of its half blocks."""
    setup, term = start(binary, programs, "PICT13.COM", sixel=False)
    try:
        run_until(term, lambda: term.output().count("\u2580".encode()) >= 2000)
        term.drain(0.5)
        data = term.output()
        return {"bytes": len(data[data.find("\u2580".encode()) - 40:])}
    finally:
        term.write(b"\x1b")
        term.close()
        setup.cleanup()


def png(picture, width, height):
    rows = b"".join(b"\0" + picture[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def libsixel(picture, width=640, height=400, runs=5):
    """img2sixel on the same picture (a PNG file): bytes, and the median time with and without
    its own start (a 1 x 1 picture)."""
    if shutil.which("img2sixel") is None:
        return None
    folder = tempfile.mkdtemp(prefix="tova-sixel-bench-")
    try:
        frame = os.path.join(folder, "frame.png")
        with open(frame, "wb") as f:
            f.write(png(picture, width, height))
        dot = os.path.join(folder, "dot.png")
        with open(dot, "wb") as f:
            f.write(png(b"\0\0\0", 1, 1))
        times = {}
        for name, path in (("frame", frame), ("dot", dot)):
            spent = []
            for _ in range(runs):
                began = time.monotonic()
                out = subprocess.run(["img2sixel", "-p", "256", "-d", "none", path],
                                     capture_output=True, check=True).stdout
                spent.append(1000 * (time.monotonic() - began))
            times[name] = (statistics.median(spent), out)
        return {"bytes": len(times["frame"][1]), "ms": times["frame"][0],
                "ms_encoding": times["frame"][0] - times["dot"][0]}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def key_times(keys, send, key_file, rng):
    """Each key sent at a random moment, timed to KEY.TXT holding it."""
    latencies = []
    for n in range(keys):
        time.sleep(rng.uniform(0.04, 0.12))
        char = bytes([ord("a") + n % 26])
        with open(key_file, "wb"):
            pass
        began = time.monotonic()
        send(char)
        deadline = began + 5
        while time.monotonic() < deadline:
            try:
                with open(key_file, "rb") as f:
                    if f.read() == char:
                        break
            except OSError:
                pass
            time.sleep(0.0005)
        latencies.append(1000 * (time.monotonic() - began))
    return latencies


def sprite_terminal(binary, programs, seconds, keys, rng, with_x):
    setup, term = start(binary, programs, "SPRITE.COM", with_x=with_x)
    try:
        run_until(term, lambda: len(images(term)) >= 3)
        began_reads = len(term.reads)
        began = time.monotonic()
        while time.monotonic() - began < seconds:
            term.read(0.01)
        spent = time.monotonic() - began
        sent = sum(len(data) for _, data in term.reads[began_reads:])
        count = len(images(term, began_reads))
        key_file = os.path.join(setup.tova_dir, "KEY.TXT")
        pump = {"stop": False}

        def send(char):
            term.write(char)

        # The terminal's output is read meanwhile, as a terminal would, from a second reader.
        import threading

        def reader():
            while not pump["stop"]:
                term.read(0.01)
        thread = threading.Thread(target=reader)
        thread.start()
        try:
            latencies = key_times(keys, send, key_file, rng)
        finally:
            pump["stop"] = True
            thread.join()
        term.write(b"\x1b")
        return {"bytes_s": sent / spent, "images_s": count / spent, "keys": latencies}
    finally:
        term.close()
        setup.cleanup()


def sprite_window(programs, keys, rng):
    """SPRITE.COM in DOSBox's own window on a private Xvfb, keys through xdotool."""
    if shutil.which("xdotool") is None or shutil.which("Xvfb") is None:
        return None
    folder = tempfile.mkdtemp(prefix="tova-sprite-window-")
    xvfb, display = start_xvfb()
    dosbox = None
    try:
        shutil.copy(os.path.join(programs, "SPRITE.COM"), folder)
        conf = os.path.join(folder, "window.conf")
        with open(conf, "w") as f:
            f.write("[sdl]\nautolock=false\n[midi]\nmpu401=none\nmididevice=none\n"
                    "[autoexec]\nmount c \"%s\"\nc:\nSPRITE.COM\n" % folder)
        env = {"DISPLAY": display, "HOME": folder, "SDL_AUDIODRIVER": "dummy",
               "PATH": "/usr/bin:/bin"}
        dosbox = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=folder,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        window = None
        deadline = time.monotonic() + 30
        while window is None and time.monotonic() < deadline:
            out = subprocess.run(["xdotool", "search", "--name", "DOSBox"], env=env,
                                 capture_output=True, text=True).stdout.split()
            window = out[-1] if out else None
            time.sleep(0.1)
        time.sleep(3)  # past DOSBox's logo
        subprocess.run(["xdotool", "mousemove", "--window", window, "50", "50"], env=env)

        def send(char):
            subprocess.run(["xdotool", "key", char.decode()], env=env)
        return {"keys": key_times(keys, send, os.path.join(folder, "KEY.TXT"), rng)}
    finally:
        if dosbox is not None:
            os.killpg(dosbox.pid, signal.SIGKILL)
            dosbox.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def latency(values):
    return "median %.1f ms, 95th percentile %.1f ms, max %.1f ms (%d keys)" % (
        statistics.median(values), percentile(values, 0.95), max(values), len(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tova")
    parser.add_argument("programs")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--keys", type=int, default=40)
    options = parser.parse_args()
    rng = random.Random(30)
    frame = full_frame(options.tova, options.programs)
    print("full frame (320 x 200 x 256 at 640 x 400):")
    print("  TOVA's sixel image: %d bytes, %.1f ms from its first byte to its last" % (
        frame["bytes"], frame["ms"]))
    ours = libsixel(frame["picture"])
    if ours is not None:
        print("  libsixel (img2sixel -p 256 -d none): %d bytes (%.2fx TOVA's), %.1f ms "
              "(%.1f ms without its start)" % (ours["bytes"], ours["bytes"] / frame["bytes"],
                                               ours["ms"], ours["ms_encoding"]))
    blocks = half_blocks(options.tova, options.programs)
    print("  half blocks (a terminal without images): %d bytes" % blocks["bytes"])
    print("one pixel: %d bytes, %d band(s) of six pixel rows painted" % (
        frame["pixel_bytes"], frame["pixel_bands"]))
    for with_x, way in ((True, "XTEST"), (False, "BIOS buffer")):
        sprite = sprite_terminal(options.tova, options.programs, options.seconds, options.keys,
                                 rng, with_x)
        print("sprite, 35 moves a second (%s): %.0f bytes/s, %.1f images/s; keys meanwhile: %s"
              % (way, sprite["bytes_s"], sprite["images_s"], latency(sprite["keys"])))
    window = sprite_window(options.programs, options.keys, rng)
    if window is not None:
        print("  the same in DOSBox's window (xdotool): keys %s" % latency(window["keys"]))


if __name__ == "__main__":
    main()
