"""The README's --tty example: examples/check.prg run over a serial device (fpdrv printer
on a pseudo-terminal) prints what it prints against the virtual printer."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

FPDRV = os.environ["FPDRV"]
EXAMPLES = os.environ["EXAMPLES"]
TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


tmp = tempfile.mkdtemp(prefix="fpdrv-tty-")
link = os.path.join(tmp, "printer")
printer = subprocess.Popen([FPDRV, "printer", "--pty", "--link", link, "--clock",
                            "2025-01-25 14:30"], stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
try:
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(link):
        if printer.poll() is not None or time.monotonic() > deadline:
            fail("fpdrv printer did not come up: " + printer.stderr.read())
        time.sleep(0.02)
    try:
        run = subprocess.run([FPDRV, "run", "--tty", link, "check.prg"], cwd=EXAMPLES,
                             capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        fail("fpdrv run --tty did not end within %.0f s" % TIMEOUT)
finally:
    try:
        printer.communicate("", timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        printer.kill()
        printer.communicate()
    shutil.rmtree(tmp, ignore_errors=True)

with open(os.path.join(EXAMPLES, "check.out"), encoding="utf-8") as expected_file:
    expected = expected_file.read()
if run.returncode != 0 or run.stderr:
    fail("exit status %d, standard error:\n%s" % (run.returncode, run.stderr))
if run.stdout != expected:
    fail("output differs from check.out:\n" + run.stdout)
print("ok")
