"""fpdrv tap with its standard output on a pipe: each burst reaches the reader while the
tap still runs (not when it ends), and every command of the receipt is named, the close
included (it follows the operator's number within one burst)."""
import os
import select
import subprocess
import time

from realtime import FPDRV, Printer, PtyPair, TempDir, fail, run, START_TIMEOUT


def lines_within(stream, seconds, last):
    """What the pipe carries within seconds, or until it has carried last, as lines."""
    text, deadline = "", time.monotonic() + seconds
    while time.monotonic() < deadline and last not in text:
        ready, _, _ = select.select([stream], [], [], 0.1)
        if ready:
            chunk = os.read(stream.fileno(), 65536).decode("utf-8", "replace")
            if not chunk:
                break
            text += chunk
    return text.splitlines()


with TempDir() as tmp:
    computer_pair = PtyPair(os.path.join(tmp, "pc"), os.path.join(tmp, "tap-pc"))
    printer_pair = PtyPair(os.path.join(tmp, "tap-printer"), os.path.join(tmp, "printer"))
    printer = tap = None
    try:
        printer = Printer(tty=printer_pair.b)
        tap = subprocess.Popen([FPDRV, "tap", "--tty", computer_pair.b, "--tty", printer_pair.a],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        done, _ = run(["run", "--tty", computer_pair.a, "receipt_session.prg"])
        if done.returncode != 0:
            fail("run --tty: status %d, %s" % (done.returncode, done.stderr))
        seen = lines_within(tap.stdout, START_TIMEOUT / 2, "receipt close")
        if tap.poll() is not None:
            fail("the tap ended early")
    finally:
        if tap is not None:
            tap.terminate()
            tap.wait(timeout=START_TIMEOUT)
        if printer is not None:
            printer.finish()
        computer_pair.close()
        printer_pair.close()

named = " ".join(line.split("  ; ", 1)[1] for line in seen if "  ; " in line)
for command in ["receipt open", "receipt close"]:
    if command not in named:
        fail("the running tap had not shown %r:\n%s" % (command, "\n".join(seen)))
print("ok: %d lines while the tap ran" % len(seen))
