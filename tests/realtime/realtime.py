"""Helpers for the real-time tests: fpdrv processes on pseudo-terminals, bounded waits."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FPDRV = os.environ["FPDRV"]
HERE = os.path.dirname(os.path.abspath(__file__))
CLOCK = "2025-01-25 14:30"
# Generous: the tests run in parallel on a loaded machine.
START_TIMEOUT = 10.0
RUN_TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class TempDir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="fpdrv-rt-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def wait_for_path(path, process=None, timeout=START_TIMEOUT):
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if process is not None and process.poll() is not None:
            fail("%s ended before %s appeared: %s" % (process.args, path, process.stderr.read()))
        if time.monotonic() > deadline:
            fail("%s did not appear within %.0f s" % (path, timeout))
        time.sleep(0.02)


class Printer:
    """fpdrv printer on a new pseudo-terminal (or on tty), its standard input a pipe."""

    def __init__(self, link=None, tty=None, extra=()):
        args = [FPDRV, "printer", "--clock", CLOCK] + list(extra)
        args += ["--tty", tty] if tty else ["--pty", "--link", link]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.link = link
        if link:
            wait_for_path(link, self.process)

    def finish(self, timeout=START_TIMEOUT):
        """Ends it by end of input; returns (stdout, stderr, exit status)."""
        try:
            out, err = self.process.communicate("", timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            fail("fpdrv printer did not end at end of input: " + err)
        return out, err, self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def stop_tap(tap):
    """Ends an fpdrv tap by SIGTERM, as a user would; returns (stdout, stderr)."""
    tap.terminate()
    try:
        return tap.communicate(timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        tap.kill()
        fail("fpdrv tap did not end on SIGTERM")


def run(args, timeout=RUN_TIMEOUT, input=None):
    started = time.monotonic()
    try:
        done = subprocess.run([FPDRV] + args, capture_output=True, text=True, timeout=timeout,
                              input=input, cwd=HERE)
    except subprocess.TimeoutExpired:
        fail("fpdrv %s did not end within %.0f s" % (" ".join(args), timeout))
    return done, time.monotonic() - started


def journal_lines(printer_output):
    return [line[len("journal: "):] for line in printer_output.splitlines()
            if line.startswith("journal: ")]


def collapse_runs(lines):
    """Runs of one entry count once: how often the driver asks while the printer is busy
    depends on where the BIOS tick falls when it starts waiting, as on a real PC."""
    out = []
    for line in lines:
        line = re.sub(r" \(x\d+\)$", "", line)
        if not out or out[-1] != line:
            out.append(line)
    return out


def split_trace(output):
    """(results, trace lines) of a run with --trace."""
    results, trace = [], []
    for line in output.splitlines():
        (trace if line[:1] in "<>" else results).append(line)
    return results, trace


def command_bytes_of_trace(trace):
    """The command byte of every burst the computer sent that starts with ESC."""
    return [int(line.split()[2], 16) for line in trace
            if line.startswith("> 1B ") and len(line.split()) > 2]


def command_bytes_of_journal(lines):
    codes = []
    for line in lines:
        match = re.match(r'(?:NAK )?ESC (?:"(.)"|0x([0-9A-F]{2}))', line)
        if match:
            codes.append(ord(match.group(1)) if match.group(1) else int(match.group(2), 16))
    return codes


class PtyPair:
    """socat's linked pair of pseudo-terminals, at paths a and b."""

    def __init__(self, a, b):
        self.a, self.b = a, b
        self.process = subprocess.Popen(
            ["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        wait_for_path(a, self.process)
        wait_for_path(b, self.process)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


# A trace line, plain ("> 1B 35  ; clock") or timed ("   541.640 ms  > 1B 35   |.5|  ; clock",
# a burst's later rows without the time): its direction and its hex bytes.
TRACE_LINE = re.compile(r"^\s*(?:\d+\.\d{3} ms)?\s*([<>])((?: [0-9A-F]{2})+)")


def trace_bytes(trace_lines):
    """Direction runs of bytes: [(">", [bytes...]), ("<", [...]), ...], bursts of one
    direction joined, so that two traces cut into bursts differently compare equal."""
    runs = []
    for line in trace_lines:
        match = TRACE_LINE.match(line)
        if not match:
            continue  # e.g. "no answer after N ms"
        direction = match.group(1)
        data = [int(h, 16) for h in match.group(2).split()]
        if runs and runs[-1][0] == direction:
            runs[-1][1].extend(data)
        else:
            runs.append((direction, data))
    return runs


def stream(runs, direction):
    """Every byte that went one way, in order."""
    return [byte for d, data in runs if d == direction for byte in data]
