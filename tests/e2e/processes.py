"""The processes a case watches, read from /proc: what runs below a process, whether one waits
for a key, whether one has ended."""

import os
import time

POLL_S = 0.05
# How long a key may wait for the program to reach its key wait (a launch starts two programs and
# the launcher twice; CI machines are slow).
KEY_WAIT_TIMEOUT_S = 30.0


def reading_terminal(pid):
    """Whether `pid` is blocked reading its standard input (a key wait). Where the system call is
    hidden (ptrace restrictions), a sleep in the terminal's read is taken instead."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
        # read(0, ...) on x86-64 and on the generic system call table.
        return len(fields) > 1 and fields[0] in ("0", "63") and int(fields[1], 16) == 0
    except (OSError, ValueError):
        pass
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return f.read().strip() in ("wait_woken", "n_tty_read")
    except OSError:
        return False


def bytes_read(pid):
    """How many bytes `pid` has read so far (its rchar), or -1 where that cannot be seen."""
    try:
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return -1


def wait_for_key_wait(pid, read_when_sent=None, timeout=KEY_WAIT_TIMEOUT_S):
    """Waits until `pid` is blocked reading the terminal. `read_when_sent`, its bytes_read when
    the last key went to it, makes it wait also for that key to have been read: a program the key
    woke but that has not run yet still shows the read it was blocked in."""
    deadline = time.monotonic() + timeout
    while not ((read_when_sent is None or read_when_sent < 0 or bytes_read(pid) > read_when_sent)
               and reading_terminal(pid)):
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for a key wait of process %d"
                                 % (timeout, pid))
        time.sleep(POLL_S)


def descendants(root):
    """PIDs of the processes below `root`, nearest first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, queue = [], [root]
    while queue:
        for child in sorted(children.get(queue.pop(0), [])):
            found.append(child)
            queue.append(child)
    return found


def process_running(executable, root):
    """The nearest process below `root` that runs `executable`, or None."""
    for pid in descendants(root):
        try:
            if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(executable):
                return pid
        except OSError:
            pass
    return None


def is_zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] == "Z"


def gone(pid):
    """Whether the process has ended (a zombie not yet reaped counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2:].split()[0] == "Z"


def comm_of(pid):
    """The process's command name, or "(gone)"."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "(gone)"
