"""A private Xvfb for the tests that need a real X display (DOSBox's window, a real xterm)."""

import os
import subprocess
import tempfile
import time

DEADLINE_S = 30.0
POLL_S = 0.1
# How -displayfd reports each display number that another server has.
PROBING = ("_XSERVTransSocketUNIXCreateListener: ...SocketCreateListener() failed",
           "_XSERVTransMakeAllCOTSServerListeners: server already running")


def poll_until(probe, what, timeout=DEADLINE_S):
    """Polls `probe()` until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(POLL_S)


class XServer:
    """A private Xvfb; DISPLAY is its `display`."""

    def __init__(self, screen="1280x800x24"):
        read_end, write_end = os.pipe()
        # What the server says goes to a file, for a failure's report.
        self.log = tempfile.TemporaryFile(mode="w+", prefix="tova-xvfb-")
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", screen],
            pass_fds=[write_end], stdout=self.log, stderr=self.log)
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
            raise AssertionError("Xvfb did not start: " + self.said())
        self.display = ":" + number.decode().strip()
        # The number is announced a moment before the server takes clients: a client started in
        # between (DOSBox, xterm) cannot open the display. Without -noreset the server resets
        # each time its last client leaves (this probe, or SDL's own probe inside DOSBox), and a
        # client that connects during the reset is refused: "open, close, open again" right after
        # the start failed 11 times in 40 so, and never with -noreset.
        while subprocess.run(["xdpyinfo", "-display", self.display],
                             capture_output=True).returncode != 0:
            if self.process.poll() is not None or time.monotonic() >= deadline:
                failure = "Xvfb did not take clients on %s: %s" % (self.display, self.state())
                self.close()
                raise AssertionError(failure)
            time.sleep(POLL_S)

    def window_names(self):
        result = subprocess.run(["xwininfo", "-root", "-tree", "-display", self.display],
                                capture_output=True, text=True, timeout=DEADLINE_S)
        return result.stdout

    def state(self):
        """Which of the ways a display fails this was, for a failure's report: the server ended,
        its socket is gone, it refuses clients now, or it takes them (and the client itself was
        slow or wrong); then what the server said."""
        status = self.process.poll()
        socket = "/tmp/.X11-unix/X" + self.display[1:]
        probe = subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True,
                               text=True)
        if status is not None:
            verdict = "the X server died (status %d)" % status
        elif probe.returncode != 0:
            verdict = "the X server refuses clients: " + (probe.stderr.strip() or "xdpyinfo fails")
        elif not os.path.exists(socket):
            verdict = "the X server takes clients, but its socket %s is gone" % socket
        else:
            verdict = "the X server takes clients: the client timed out or failed by itself"
        return "Xvfb (pid %d) on %s: %s\nXvfb said: %s" % (self.process.pid, self.display,
                                                          verdict, self.said())

    def said(self):
        """What the server wrote, but the lines of the displays it found taken on its way to a
        free one."""
        self.log.seek(0)
        lines = [line for line in self.log.read().splitlines()
                 if line.strip() and not line.startswith(PROBING)]
        return "\n".join(lines) or "(nothing)"

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEADLINE_S)
        self.log.close()
