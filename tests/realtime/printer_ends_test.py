"""How fpdrv printer ends, and what it leaves: Ctrl-C, SIGTERM and SIGHUP (its terminal
window closed) end it with status 0; standard output whose reader has gone (| head) or
that is closed ends it with status 2 and a message; each time the link is removed. A
program whose standard output is closed when it opens a device (fpdrv run --tty) does not
send its results to the printer."""
import os
import signal
import subprocess
import time

import serial

from realtime import (CLOCK, FPDRV, HERE, START_TIMEOUT, Printer, TempDir, fail,
                      journal_lines, wait_for_path)

ESC, ACK = 0x1B, 0x06


def query(link):
    with serial.Serial(link, 9600, timeout=0.5) as port:
        port.write(bytes([ESC, ord("[")]))
        return port.read(2)


def ended(process, what):
    try:
        if process.stdout.closed:
            out, err = None, process.stderr.read()
            process.wait(timeout=START_TIMEOUT)
        else:
            out, err = process.communicate(timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        fail(what + ": fpdrv printer did not end")
    return process.returncode, out or "", err or ""


def printer_process(link, shell_redirect=""):
    """fpdrv printer through sh, so that a redirection can close its standard output."""
    command = 'exec "$0" printer --pty --link "$1" --clock "$2" ' + shell_redirect
    return subprocess.Popen(["/bin/sh", "-c", command, FPDRV, link, CLOCK],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


with TempDir() as tmp:
    link = os.path.join(tmp, "printer")

    for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        process = printer_process(link)
        wait_for_path(link, process)
        if query(link)[:1] != bytes([ACK]):
            fail("no answer before %s" % stop.name)
        process.send_signal(stop)
        status, out, err = ended(process, stop.name)
        if status != 0 or err:
            fail("%s: status %d, %s" % (stop.name, status, err))
        if os.path.lexists(link):
            fail("%s: the link is left behind" % stop.name)

    # Its output read by a program that stops reading (| head -n 1): it ends at the next
    # line it shows.
    process = printer_process(link)
    wait_for_path(link, process)
    first_line = process.stdout.readline()
    process.stdout.close()
    for _ in range(3):  # each answered query is a journal line to show
        try:
            query(link)
        except serial.SerialException:
            break  # it has ended
        time.sleep(0.2)
    status, _, err = ended(process, "output reader gone")
    if "virtual printer is on" not in first_line:
        fail("output reader gone: first line %r" % first_line)
    if status != 2 or "cannot write standard output" not in err:
        fail("output reader gone: status %d, %r" % (status, err))
    if os.path.lexists(link):
        fail("output reader gone: the link is left behind")

    # Standard output closed: nothing it shows may reach the pseudo-terminal's reader.
    process = printer_process(link, ">&-")
    status, _, err = ended(process, "output closed")
    if status != 2 or "cannot write standard output" not in err:
        fail("output closed: status %d, %r" % (status, err))
    if os.path.lexists(link):
        fail("output closed: the link is left behind")

    # The driver with its standard output closed: its results are not sent to the printer.
    printer = Printer(link=link)
    try:
        run = subprocess.run(["/bin/sh", "-c", 'exec "$0" run --tty "$1" "$2" >&-', FPDRV, link,
                              "killed_mid_receipt.prg"],
                             capture_output=True, text=True, timeout=30, cwd=HERE)
    finally:
        out, err, status = printer.finish()
    dropped = [line for line in journal_lines(out) if line.startswith("dropped")]
    if dropped:
        fail("run --tty with its output closed sent text to the printer: %s" % dropped)
    if run.returncode != 2 or "cannot write standard output" not in run.stderr:
        fail("run --tty with its output closed: status %d, %r" % (run.returncode, run.stderr))
print("ok")
