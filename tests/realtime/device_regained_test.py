"""The printer's pseudo-terminal goes away mid-session and comes back under the same link:
the calls meanwhile fail with the link failure and say the device is gone (the library's
detail, the console's standard error); the first call once it is back opens it again and
succeeds, in the library and in the console alike."""
import os
import subprocess
import sys
import time

from realtime import FPDRV, HERE, Printer, TempDir, fail, START_TIMEOUT, RUN_TIMEOUT

import fpdrv

START = ("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")


def wait_gone(path):
    deadline = time.monotonic() + START_TIMEOUT
    while os.path.lexists(path):
        if time.monotonic() > deadline:
            fail(path + " stayed after the printer ended")
        time.sleep(0.02)


def check_library(link):
    printer = Printer(link=link)
    try:
        with fpdrv.open_device(link) as s:
            if s.CFSTART(*START) != 0 or s.CFGETTIME() != (0, 14, 30):
                fail("the session did not start: " + s.detail())
            printer.finish()
            wait_gone(link)
            if s.CFGETTIME()[0] != -2 or s.CFERROR() != fpdrv.ErrorCode.PRINTER_LINK:
                fail("a call without the printer did not fail with the link failure")
            detail = s.detail()
            if link not in detail or "the device is gone" not in detail:
                fail("the detail does not name the lost device: %r" % detail)
            printer = Printer(link=link)
            if s.CFGETTIME() != (0, 14, 30):
                fail("the device was not opened again: %r" % s.detail())
            if s.detail() != "":
                fail("a detail after the device was back: %r" % s.detail())
    finally:
        printer.kill()


def check_console(link):
    printer = Printer(link=link)
    driver = subprocess.Popen([FPDRV, "run", "--tty", link, "device_regained.prg"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=HERE)
    try:
        if driver.stdout.readline().strip() != "0":
            fail("the console's session did not start")
        printer.finish()  # during the first .wait
        failed = driver.stdout.readline().split()
        if failed[0] != "-2" or failed[-1] != "514":
            fail("the call without the printer gave %s" % failed)
        printer = Printer(link=link)  # during the second .wait
        out, err = driver.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        driver.kill()
        fail("the console hung")
    finally:
        printer.kill()
    if driver.returncode != 0 or out.split() != ["0", "14", "30"]:
        fail("exit status %d, output %r: %s" % (driver.returncode, out, err))
    for said in [link + ": the device is gone", link + ": the device is back"]:
        if said not in err:
            fail("the console did not say %r: %s" % (said, err))


with TempDir() as tmp:
    check_library(os.path.join(tmp, "printer"))
    check_console(os.path.join(tmp, "printer"))
print("ok")
