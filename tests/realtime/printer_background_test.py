"""fpdrv printer started the way a script starts a background job, its standard input
/dev/null: it keeps serving (a status query is answered) instead of ending at once, and a
stop signal ends it with status 0 and removes its link."""
import os
import signal
import subprocess

import serial

from realtime import CLOCK, FPDRV, START_TIMEOUT, TempDir, fail, wait_for_path

ESC, ACK = 0x1B, 0x06

with TempDir() as tmp:
    link = os.path.join(tmp, "printer")
    process = subprocess.Popen([FPDRV, "printer", "--pty", "--link", link, "--clock", CLOCK],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        wait_for_path(link, process)
        with serial.Serial(link, 9600, bytesize=8, parity=serial.PARITY_EVEN, stopbits=1,
                           timeout=START_TIMEOUT) as port:
            port.write(bytes([ESC, ord("[")]))
            answer = port.read(2)
        if len(answer) != 2 or answer[0] != ACK:
            fail("status query: expected ACK and a status byte, got %r" % answer)
        if process.poll() is not None:
            fail("fpdrv printer ended with its input at /dev/null")
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=START_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        fail("fpdrv printer did not end on SIGTERM")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if process.returncode != 0 or err:
        fail("exit status %d, standard error: %s" % (process.returncode, err))
    if "no input to read" not in out:
        fail("the start line does not say how it ends: " + out.splitlines()[0])
    if os.path.lexists(link):
        fail("the link is left behind")
print("ok")
