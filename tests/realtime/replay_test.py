"""Recordings played back in real time.

A session recorded against the virtual printer in virtual time is served by `fpdrv printer
--replay` on a pseudo-terminal: the driver over it gets the same results, and the printer
finds every byte the recording expects. A script with another price is stopped at the same
byte as in a virtual-time replay. A session recorded by `fpdrv tap` between `fpdrv run
--tty` and `fpdrv printer --pty` replays in virtual time, and the model answers as the printer on
the far side of the tap did, and as the printer's own recording says it did (its
settings taken from that recording's header)."""
import os
import re
import subprocess

from realtime import (CLOCK, FPDRV, HERE, RUN_TIMEOUT, START_TIMEOUT, Printer, PtyPair, TempDir,
                      fail, run, stop_tap, wait_for_path)

SCRIPT = "receipt_session.prg"
CHECK = os.path.join(HERE, "..", "..", "examples", "check.prg")
BYTE_NUMBER = re.compile(r"the driver's byte (\d+) ")


class ReplayPrinter:
    """fpdrv printer --replay on a new pseudo-terminal, its standard input a pipe."""

    def __init__(self, recording, link):
        self.process = subprocess.Popen(
            [FPDRV, "printer", "--replay", recording, "--pty", "--link", link],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for_path(link, self.process)

    def finish(self):
        try:
            out, err = self.process.communicate("", timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            fail("fpdrv printer --replay did not end at end of input")
        return out, err, self.process.returncode


def byte_number(text):
    match = BYTE_NUMBER.search(text)
    if not match:
        fail("no byte named in: " + text)
    return int(match.group(1))


with TempDir() as tmp:
    recording = os.path.join(tmp, "virtual.rec")
    # Short print times keep the replay in real time to a few seconds.
    virtual, _ = run(["run", "--clock", CLOCK, "--record", recording, "fast_printer.prg", SCRIPT])
    if virtual.returncode != 0 or virtual.stderr:
        fail("run --record: status %d, %s" % (virtual.returncode, virtual.stderr))

    # The recorded printer in real time, the driver over its pseudo-terminal.
    link = os.path.join(tmp, "replay")
    printer = ReplayPrinter(recording, link)
    try:
        real, _ = run(["run", "--tty", link, SCRIPT])
    finally:
        out, err, status = printer.finish()
    if real.returncode != 0 or real.stderr:
        fail("run --tty against the replay: status %d, %s" % (real.returncode, real.stderr))
    if real.stdout != virtual.stdout:
        fail("results differ:\nvirtual:\n%s\nreplayed:\n%s" % (virtual.stdout, real.stdout))
    if status != 0 or err or "the recording expects" not in out:
        fail("fpdrv printer --replay: status %d, %s%s" % (status, out, err))
    print("ok: replayed in real time: " + out.strip().splitlines()[-1])

    # Another price: caught at the same byte in real time as in virtual time.
    other = os.path.join(tmp, "other.prg")
    with open(os.path.join(HERE, SCRIPT), encoding="utf-8") as source:
        text = source.read()
    with open(other, "w", encoding="utf-8") as target:
        target.write(text.replace('"szt", 349, 2000', '"szt", 359, 2000'))
    in_virtual_time, _ = run(["run", "--replay", recording, other])
    if in_virtual_time.returncode != 3:
        fail("run --replay with another price: status %d, %s" % (in_virtual_time.returncode,
                                                                in_virtual_time.stderr))
    # The printer ends at the difference by itself; the driver, finding it gone, is
    # stopped then rather than left to its time-outs.
    printer = ReplayPrinter(recording, link)
    driver = subprocess.Popen([FPDRV, "run", "--tty", link, other], cwd=HERE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        printer.process.wait(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("fpdrv printer --replay did not end at the difference")
    finally:
        driver.kill()
        driver.wait()
    out, err, status = printer.finish()
    if status != 3 or "differs" not in err:
        fail("fpdrv printer --replay with another price: status %d, %s%s" % (status, out, err))
    if byte_number(err) != byte_number(in_virtual_time.stderr):
        fail("another byte in real time than in virtual time:\n%s\n%s" % (err,
                                                                        in_virtual_time.stderr))
    print("ok: another price caught at byte %d both ways" % byte_number(err))

# Through the tap: the driver in real time on a socat pair, the tap between its far end
# and the pseudo-terminal of fpdrv printer --pty.
with TempDir() as tmp:
    computer_pair = PtyPair(os.path.join(tmp, "pc"), os.path.join(tmp, "tap-pc"))
    tapped = os.path.join(tmp, "tap.rec")
    printer = tap = None
    try:
        # The printer records its side too, with its settings in the header.
        served = os.path.join(tmp, "printer.rec")
        printer = Printer(link=os.path.join(tmp, "printer"),
                          extra=["--printer", "print-time 100", "--record", served])
        tap = subprocess.Popen([FPDRV, "tap", "--tty", computer_pair.b, "--tty", printer.link,
                                "--record", tapped],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        real, _ = run(["run", "--tty", computer_pair.a, CHECK])
    finally:
        if tap is not None:
            _, tap_err = stop_tap(tap)
        if printer is not None:
            printer.finish()
        computer_pair.close()
    if real.returncode != 0 or real.stderr or tap.returncode != 0:
        fail("run --tty through the tap: %d %s; tap: %d %s" % (real.returncode, real.stderr,
                                                              tap.returncode, tap_err))
    replayed, _ = run(["run", "--replay", tapped, CHECK])
    if replayed.returncode != 0 or replayed.stderr or replayed.stdout != real.stdout:
        fail("run --replay of the tap's recording: status %d, %s\n%s\nwas\n%s" % (
            replayed.returncode, replayed.stderr, replayed.stdout, real.stdout))
    model, _ = run(["replay", "--clock", CLOCK, tapped])
    if model.returncode != 0 or "answered as the recorded one" not in model.stdout:
        fail("fpdrv replay of the tap's recording: status %d, %s%s" % (
            model.returncode, model.stdout, model.stderr))
    print("ok: the tap's recording replays; " + model.stdout.strip())
    with open(served, encoding="utf-8") as header:
        text = header.read()
    if "printer clock %s\nprinter setting print-time 100\n" % CLOCK not in text:
        fail("fpdrv printer --record names not its settings:\n" + text[:400])
    model, _ = run(["replay", served])  # set up from the header alone
    if model.returncode != 0:
        fail("fpdrv replay of the printer's recording: status %d, %s%s" % (
            model.returncode, model.stdout, model.stderr))
    print("ok: the printer's own recording; " + model.stdout.strip())
