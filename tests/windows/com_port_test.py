"""fpdrv.exe run --tty COM5 under Wine against the Linux fpdrv printer on a
pseudo-terminal, which Wine's COM5 is mapped to (a link in the prefix's dosdevices):
examples/check.prg prints what it prints against the virtual printer, and the printer's
journal shows the commands it served.

Usage: com_port_test.py LINUX_FPDRV WINDOWS_FPDRV_EXE (WINEPREFIX set)."""
import os
import subprocess
import sys
import tempfile
import time

LINUX_FPDRV, WINDOWS_FPDRV = sys.argv[1], sys.argv[2]
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
PREFIX = os.environ["WINEPREFIX"]
TIMEOUT = 60.0
PORT = "com5"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


tmp = tempfile.mkdtemp(prefix="fpdrv-com-")
link = os.path.join(tmp, "printer")
dosdevice = os.path.join(PREFIX, "dosdevices", PORT)
journal = open(os.path.join(tmp, "journal"), "w+", encoding="utf-8")
printer = subprocess.Popen([LINUX_FPDRV, "printer", "--pty", "--link", link, "--clock",
                            "2025-01-25 14:30"], stdin=subprocess.PIPE, stdout=journal,
                           stderr=subprocess.PIPE, text=True)
try:
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(link):
        if printer.poll() is not None or time.monotonic() > deadline:
            fail("fpdrv printer did not come up: " + printer.stderr.read())
        time.sleep(0.02)
    if os.path.lexists(dosdevice):
        os.remove(dosdevice)
    os.symlink(os.path.realpath(link), dosdevice)
    try:
        run = subprocess.run(["wine", WINDOWS_FPDRV, "run", "--tty", PORT.upper(), "check.prg"],
                             cwd=EXAMPLES, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("fpdrv.exe run --tty %s did not end within %.0f s" % (PORT.upper(), TIMEOUT))
finally:
    try:
        printer.communicate("", timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        printer.kill()
        printer.communicate()
    if os.path.lexists(dosdevice):
        os.remove(dosdevice)

with open(os.path.join(EXAMPLES, "check.out"), encoding="utf-8") as expected_file:
    expected = expected_file.read()
if run.returncode != 0 or run.stderr:
    fail("exit status %d, standard error:\n%s" % (run.returncode, run.stderr))
if run.stdout != expected:
    fail("output differs from check.out:\n" + run.stdout)
journal.seek(0)
served = journal.read()
if "journal: " not in served:
    fail("the printer's journal shows no command:\n" + served)
print("ok: fpdrv.exe run --tty %s against fpdrv printer --pty" % PORT.upper())
