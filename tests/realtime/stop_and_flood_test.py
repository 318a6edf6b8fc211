"""A receipt close that meets trouble over a pseudo-terminal: the printer stopped (SIGSTOP)
for 6 s inside CFENDTICKE and then continued, and a flood of random bytes into the
printer's line during the receipt. The close reports what the printer did (0 only when it
closed the receipt), and the next CFBEGINTIC does not take late bytes for status: it opens
the receipt or fails as a link failure, never with a printer fault such as no paper."""
import os
import random
import signal
import subprocess
import time

from realtime import FPDRV, HERE, Printer, TempDir, fail, journal_lines, START_TIMEOUT, RUN_TIMEOUT

LINK_FAILURE = 514
RECEIPT_OPEN = 0x30B
SCRIPT = "doubtful_close.prg"


def run_with(trouble, trigger):
    """Runs SCRIPT against a printer; trouble(printer, link) is called once the printer's
    journal shows trigger. Returns (results, journal)."""
    with TempDir() as tmp:
        printer = Printer(link=os.path.join(tmp, "printer"), extra=["--printer", "print-time 100"])
        driver = subprocess.Popen([FPDRV, "run", "--tty", printer.link, SCRIPT],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  cwd=HERE)
        journal = []
        try:
            deadline = time.monotonic() + START_TIMEOUT
            for line in printer.process.stdout:
                journal.append(line)
                if line.startswith("journal: " + trigger):
                    break
                if time.monotonic() > deadline:
                    fail("the printer never saw " + trigger)
            trouble(printer, printer.link)
            out, err = driver.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            driver.kill()
            fail("the driver hung")
        finally:
            rest, _, _ = printer.finish()
            journal += rest.splitlines(keepends=True)
    if driver.returncode != 0:
        fail("exit status %d: %s" % (driver.returncode, err))
    return out.splitlines(), journal_lines("".join(journal))


def stop_for_six_seconds(printer, _link):
    printer.process.send_signal(signal.SIGSTOP)
    time.sleep(6)
    printer.process.send_signal(signal.SIGCONT)


def flood(_printer, link):
    noise = random.Random(6336).randbytes(6336)
    fd = os.open(link, os.O_WRONLY | os.O_NOCTTY)
    try:
        os.write(fd, noise)
    finally:
        os.close(fd)


def check(name, results, journal):
    close = results[3].split()
    closed = any(line.startswith('ESC "$" receipt close:') for line in journal)
    if close[0] == "0" and not closed:
        fail("%s: the close answered 0, but the printer never closed the receipt:\n%s"
             % (name, "\n".join(journal)))
    if close[0] != "0" and closed and close != ["-2", str(LINK_FAILURE)]:
        fail("%s: the printer closed the receipt, the close answered %s" % (name, close))
    following = results[4].split()
    # A close that failed leaves the receipt to the program, which cancels it first.
    still_open = close[0] != "0" and following == ["-2", str(RECEIPT_OPEN)]
    if following[0] != "0" and following != ["-2", str(LINK_FAILURE)] and not still_open:
        fail("%s: the next CFBEGINTIC answered %s (a late byte read as status?)"
             % (name, following))
    print("ok: %s: close %s (printer closed it: %s), next opening %s"
          % (name, " ".join(close), closed, " ".join(following)))


# Stopped once the close has begun (its ESC 0x07 has been taken).
check("stop", *run_with(stop_for_six_seconds, "ESC 0x07"))
# Flooded once the line has been sold.
check("flood", *run_with(flood, "ESC 0x06"))
