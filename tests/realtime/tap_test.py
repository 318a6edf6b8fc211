"""fpdrv tap between two socat pairs: driver on one pair, printer on the other, the tap
joining them. The tap shows every byte once, in order, in both directions: each direction
exactly as the driver's own trace shows it. (Where a byte one way falls among the bytes
the other way depends on where the line is watched: the driver sends arguments while an
acknowledgement is still on its way, so that interleaving is not compared.)

A computer that writes far faster than the printer's side takes (a flood into a
pseudo-terminal nobody reads) is held back by the tap; the tap does not take the slow side
for a device that has gone away."""
import re
import os
import signal
import subprocess
import time

from realtime import (FPDRV, TRACE_LINE, Printer, PtyPair, TempDir, fail, run, split_trace, stop_tap,
                      stream, trace_bytes, START_TIMEOUT)

with TempDir() as tmp:
    computer_pair = PtyPair(os.path.join(tmp, "pc"), os.path.join(tmp, "tap-pc"))
    printer_pair = PtyPair(os.path.join(tmp, "tap-printer"), os.path.join(tmp, "printer"))
    printer = tap = None
    try:
        printer = Printer(tty=printer_pair.b, extra=["--printer", "print-time 100"])
        tap = subprocess.Popen([FPDRV, "tap", "--tty", computer_pair.b, "--tty", printer_pair.a],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        real, _ = run(["run", "--trace", "--tty", computer_pair.a, "receipt_session.prg"])
    finally:
        if tap is not None:
            tap_out, tap_err = stop_tap(tap)
        if printer is not None:
            printer.finish()
        computer_pair.close()
        printer_pair.close()

if real.returncode != 0 or real.stderr:
    fail("run --tty: status %d, %s" % (real.returncode, real.stderr))
if tap.returncode != 0:
    fail("fpdrv tap: status %d, %s" % (tap.returncode, tap_err))
_, driver_trace = split_trace(real.stdout)
tap_lines = [line for line in tap_out.splitlines() if TRACE_LINE.match(line)]
if not tap_lines or not re.match(r"^\s*\d+\.\d{3} ms  [<>] ", tap_lines[0]):
    fail("tap lines should be \"MS ms  > ..\" or \"MS ms  < ..\":\n" + tap_out)
tapped, traced = trace_bytes(tap_lines), trace_bytes(driver_trace)
for direction in "><":
    if stream(tapped, direction) != stream(traced, direction):
        fail("the tap saw other bytes '%s' than the driver:\ntap:\n%s\ndriver:\n%s" %
             (direction, tap_out, "\n".join(driver_trace)))
if not any(line.endswith("; status 0") for line in tap_lines):
    fail("the tap names no command:\n" + tap_out)
print("ok: %d tap lines, %d bytes out, %d back" %
      (len(tap_lines), len(stream(tapped, ">")), len(stream(tapped, "<"))))


# The flood: the printer's pair has nobody on its far end, so it takes only what fits in
# its buffers; the computer writes 256 KiB without waiting.
with TempDir() as tmp:
    computer_pair = PtyPair(os.path.join(tmp, "pc"), os.path.join(tmp, "tap-pc"))
    printer_pair = PtyPair(os.path.join(tmp, "tap-printer"), os.path.join(tmp, "printer"))
    tap = subprocess.Popen([FPDRV, "tap", "--tty", computer_pair.b, "--tty", printer_pair.a],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(0.3)
        writer = os.open(computer_pair.a, os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
        flood, written = bytes(256 * 1024), 0
        deadline = time.monotonic() + 2.0
        while written < len(flood) and time.monotonic() < deadline:
            try:
                written += os.write(writer, flood[written:written + 4096])
            except BlockingIOError:
                time.sleep(0.01)
        time.sleep(0.5)
        os.close(writer)
        if tap.poll() is not None:
            fail("fpdrv tap ended under a flood (status %d): %s" % (tap.returncode,
                                                                 tap.stderr.read()))
        tap.send_signal(signal.SIGTERM)
        _, flood_err = tap.communicate(timeout=START_TIMEOUT)
    finally:
        if tap.poll() is None:
            tap.kill()
            tap.wait()
        computer_pair.close()
        printer_pair.close()
if tap.returncode != 0 or "gone" in flood_err:
    fail("fpdrv tap after a flood: status %d, %s" % (tap.returncode, flood_err))
print("ok: a flood of %d bytes held back" % written)
