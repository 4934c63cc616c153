"""A private Xvfb for the tests that need a real X display (DOSBox's window, a real xterm)."""

import os
import subprocess
import time

DEADLINE_S = 30.0
POLL_S = 0.1


class XServer:
    """A private Xvfb; DISPLAY is its `display`."""

    def __init__(self, screen="1280x800x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", screen],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + DEADLINE_S
        with os.fdopen(read_end, "rb") as announced:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = announced.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.close()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        # The number is announced a moment before the server takes clients: a client started in
        # between (DOSBox, xterm) cannot open the display.
        while subprocess.run(["xdpyinfo", "-display", self.display],
                             capture_output=True).returncode != 0:
            if self.process.poll() is not None or time.monotonic() >= deadline:
                self.close()
                raise AssertionError("Xvfb did not take clients on " + self.display)
            time.sleep(POLL_S)

    def window_names(self):
        result = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                                capture_output=True, text=True, timeout=DEADLINE_S)
        return result.stdout

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=DEADLINE_S)
