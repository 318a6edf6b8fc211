"""fpdrv printer started as a background job: it keeps serving (a status query is
answered) instead of ending at once or being stopped, and a stop signal ends it with status
0 and removes its link. Started by a script, its input /dev/null (or closed): no input to
read. Started with & in an interactive shell, its input the terminal: typing at the shell
does not stop it (a background job that reads its terminal is stopped), and once brought to
the foreground it takes commands typed there."""
import os
import pty
import select
import signal
import subprocess
import time

import serial

from realtime import CLOCK, FPDRV, START_TIMEOUT, TempDir, fail, wait_for_path

ESC, ACK = 0x1B, 0x06


def expect_status_answer(link, what):
    with serial.Serial(link, 9600, timeout=START_TIMEOUT) as port:
        port.write(bytes([ESC, ord("[")]))
        answer = port.read(2)
    if len(answer) != 2 or answer[0] != ACK:
        fail("%s: status query: expected ACK and a status byte, got %r" % (what, answer))


def started_by_script(link, stdin_kind):
    """As a script's background job: its input /dev/null, or closed."""
    args = [FPDRV, "printer", "--pty", "--link", link, "--clock", CLOCK]
    if stdin_kind == "closed":
        args = ["/bin/sh", "-c", 'exec "$0" "$@" <&-'] + args
    process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        wait_for_path(link, process)
        expect_status_answer(link, "input " + stdin_kind)
        if process.poll() is not None:
            fail("fpdrv printer ended with its input %s" % stdin_kind)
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
        fail("input %s: exit status %d, standard error: %s" % (stdin_kind, process.returncode,
                                                               err))
    if "no input to read" not in out:
        fail("input %s: the start line does not say how it ends: %s" % (stdin_kind,
                                                                        out.splitlines()[0]))
    if os.path.lexists(link):
        fail("input %s: the link is left behind" % stdin_kind)


class InteractiveShell:
    """bash with job control on a pseudo-terminal of its own, as in a terminal window."""

    def __init__(self):
        environment = dict(os.environ, HISTFILE="/dev/null", PS1="$ ")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], environment)
        self.output = ""

    def type(self, line):
        os.write(self.fd, line.encode() + b"\n")

    def read_until(self, text, timeout=START_TIMEOUT, after=0):
        deadline = time.monotonic() + timeout
        while text not in self.output[after:]:
            if time.monotonic() > deadline:
                fail("the shell did not show %r; it showed: %s" % (text, self.output))
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.fd, 4096).decode(errors="replace")
                except OSError:
                    break

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def started_with_ampersand(link):
    shell = InteractiveShell()
    try:
        shell.type("'%s' printer --pty --link '%s' --clock '%s' &" % (FPDRV, link, CLOCK))
        wait_for_path(link)
        shell.read_until("in the background it reads its input")
        shell.type("echo typed at the shell")  # the printer sees its terminal readable
        shell.read_until("typed at the shell\r\n")
        time.sleep(0.3)
        shell.type("jobs")
        shell.read_until("Running")
        expect_status_answer(link, "started with &")
        shell.type("fg")
        time.sleep(0.3)
        shell.type(".printer faults")
        shell.read_until("no faults")
        typed_quit_at = len(shell.output)
        shell.type("quit")
        shell.read_until("$ ", after=typed_quit_at)  # the shell's prompt: the printer has ended
        shell.type("echo ended with $?")
        shell.read_until("ended with 0")
    finally:
        shell.close()
    if os.path.lexists(link):
        fail("started with &: the link is left behind: " + repr(shell.output))


with TempDir() as tmp:
    started_by_script(os.path.join(tmp, "printer"), "/dev/null")
    started_by_script(os.path.join(tmp, "printer"), "closed")
    started_with_ampersand(os.path.join(tmp, "printer"))
print("ok")
