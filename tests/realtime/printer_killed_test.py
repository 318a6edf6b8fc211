"""The printer process is killed while a receipt is open: the driver's next call fails
with the link failure within its time-out, the session says the device is gone, and the
program ends normally."""
import os
import subprocess
import time

from realtime import FPDRV, HERE, Printer, TempDir, fail, START_TIMEOUT, RUN_TIMEOUT

LINK_FAILURE = 514  # the driver's "no answer from the printer"
DRIVER_TIMEOUT = 5.0

with TempDir() as tmp:
    printer = Printer(link=os.path.join(tmp, "printer"))
    driver = subprocess.Popen([FPDRV, "run", "--tty", printer.link, "killed_mid_receipt.prg"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=HERE)
    try:
        deadline = time.monotonic() + START_TIMEOUT
        for line in printer.process.stdout:
            if line.startswith('journal: ESC "!" receipt open'):
                break
            if time.monotonic() > deadline:
                fail("no receipt opened")
        printer.kill()
        killed_at = time.monotonic()
        out, err = driver.communicate(timeout=RUN_TIMEOUT)
        took = time.monotonic() - killed_at
    except subprocess.TimeoutExpired:
        driver.kill()
        fail("the driver hung after the printer went away")
    finally:
        printer.kill()

results = out.splitlines()
if driver.returncode != 0:
    fail("exit status %d: %s" % (driver.returncode, err))
if results[-1].split() != ["-2", str(LINK_FAILURE)]:
    fail("the line after the loss should fail with %d:\n%s" % (LINK_FAILURE, out))
if "the device is gone" not in err:
    fail("no word of the lost device: " + err)
# The .wait before the line (1.5 s) and the driver's own time-out, with room for a slow
# machine; a hang would take RUN_TIMEOUT.
if took > 1.5 + DRIVER_TIMEOUT + 10:
    fail("the failure took %.1f s" % took)
print("ok: %s after %.1f s; %s" % (results[-1], took, err.strip()))
