"""A client written elsewhere (pyserial) against fpdrv printer's pseudo-terminal: a status
query answered with ACK and the status byte; garbage before a valid command is dropped and
the command still answered; a fault injected on the printer's standard input while the
client runs (a NAK for the query) reaches the client, and .printer faults lists it."""
import os
import time

import serial

from realtime import Printer, TempDir, fail, journal_lines

ESC, ACK, NAK = 0x1B, 0x06, 0x15


def read_exactly(port, count, timeout=5.0):
    deadline = time.monotonic() + timeout
    data = b""
    while len(data) < count and time.monotonic() < deadline:
        data += port.read(count - len(data))
    return data


with TempDir() as tmp:
    printer = Printer(link=os.path.join(tmp, "printer"))
    try:
        port = serial.Serial(printer.link, 9600, bytesize=8, parity=serial.PARITY_EVEN,
                             stopbits=1, timeout=0.5)
        port.write(bytes([ESC, ord("[")]))
        answer = read_exactly(port, 2)
        if len(answer) != 2 or answer[0] != ACK:
            fail("status query: expected ACK and a status byte, got %r" % answer)
        status = answer[1]

        port.write(b"\x00\xffnot a command\r\n" + bytes([ESC, ord("[")]))
        again = read_exactly(port, 2)
        if again != bytes([ACK, status]):
            fail("after garbage: expected %r, got %r" % (bytes([ACK, status]), again))
        time.sleep(0.2)
        if port.in_waiting:
            fail("unexpected bytes: %r" % port.read(port.in_waiting))

        printer.process.stdin.write(".printer nak '['\n")
        printer.process.stdin.flush()
        deadline = time.monotonic() + 5.0
        answer = b""
        while answer[:1] != bytes([NAK]) and time.monotonic() < deadline:
            port.reset_input_buffer()
            port.write(bytes([ESC, ord("[")]))
            answer = read_exactly(port, 1)
        if answer[:1] != bytes([NAK]):
            fail("the injected NAK did not reach the client: %r" % answer)
        printer.process.stdin.write(".printer faults\n")  # shows what is armed
        printer.process.stdin.flush()
        port.close()
    finally:
        out, err, code = printer.finish()

journal = journal_lines(out)
queries = [line for line in journal if line.startswith('ESC "[" status 0 ->')]
dropped = [line for line in journal if "dropped" in line or "drop" in line.lower()]
if len(queries) != 2 or not dropped:
    fail("journal should show two status queries and the dropped bytes:\n" + out)
if "nak 0x5B" not in out.splitlines():
    fail(".printer faults should list the NAK armed:\n" + out)
if code != 0 or err:
    fail("fpdrv printer: status %d, %s" % (code, err))
print("ok: status 0x%02X; journal:\n%s" % (status, "\n".join(journal)))
