"""Sixel images as a terminal paints them, for the tests: each DCS string of a stream painted onto
a canvas of 0xRRGGBB colours (None where nothing was painted), with what the last image said of
itself."""

import re

IMAGE = re.compile(rb"\x1bP([0-9;]*)q(.*?)\x1b\\", re.S)
NUMBER = re.compile(rb"[0-9]+")


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [None] * (width * height)
        self.images = 0
        self.size = None           # the last image's raster attributes: (width, height)
        self.bands_painted = 0     # how many of its band lines painted something

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def feed(self, data):
        """Paints every image in `data`, each from the canvas's top left."""
        for match in IMAGE.finditer(data):
            self._image(match.group(2), match.group(1).split(b";")[1:2] == [b"1"])

    def _number(self, body, i):
        m = NUMBER.match(body, i)
        return (int(m.group()), m.end()) if m else (0, i)

    def _image(self, body, transparent):
        self.images += 1
        self.bands_painted = 0
        colours, colour, x, band, painted, i = {}, 0, 0, 0, False, 0
        while i < len(body):
            c = body[i:i + 1]
            if c == b'"':
                values = []
                i += 1
                while i < len(body) and body[i:i + 1] in b"0123456789;":
                    value, i = self._number(body, i)
                    values.append(value)
                    if body[i:i + 1] == b";":
                        i += 1
                assert values[:2] == [1, 1], values
                self.size = tuple(values[2:4])
                continue
            if c == b"#":
                n, i = self._number(body, i + 1)
                if body[i:i + 1] == b";":
                    kind, i = self._number(body, i + 1)
                    assert kind == 2, "colours in RGB"
                    rgb = []
                    for _ in range(3):
                        assert body[i:i + 1] == b";"
                        value, i = self._number(body, i + 1)
                        rgb.append((value * 255 + 50) // 100)
                    colours[n] = rgb[0] << 16 | rgb[1] << 8 | rgb[2]
                else:
                    colour = n
                continue
            if c == b"$":
                x = 0
            elif c == b"-":
                x, band = 0, band + 1
                self.bands_painted += painted
                painted = False
            else:
                count = 1
                if c == b"!":
                    count, i = self._number(body, i + 1)
                bits = body[i] - 63
                assert 0 <= bits <= 63, body[i:i + 1]
                for _ in range(count):
                    for r in range(6):
                        y = band * 6 + r
                        if x < self.width and y < self.height:
                            if bits >> r & 1:
                                self.pixels[y * self.width + x] = colours.get(colour, 0)
                                painted = True
                            elif not transparent:
                                self.pixels[y * self.width + x] = 0
                    x += 1
            i += 1
        self.bands_painted += painted
