"""fpdrv shell on a pseudo-terminal, as a person types at it: Tab completes host functions,
the words of dot-commands and (after @) variables; Ctrl-C drops an unfinished block and
stops a running loop without silencing the shell; help offers the name nearest a part
typed; every line reaches the history file as it is entered; exit, or Ctrl-D inside a
block, with a receipt still open warns once before it leaves."""
import os
import pty
import select
import sys
import tempfile
import time

FPDRV = os.environ["FPDRV"]
# Generous: a sanitizer build on a loaded machine can take seconds to show a prompt.
TIMEOUT = 30.0


def fail(message, seen):
    print("FAIL: %s\n--- the terminal showed:\n%s" % (message, seen), file=sys.stderr)
    sys.exit(1)


class Terminal:
    def __init__(self, state_home, *files):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            env = dict(os.environ, XDG_STATE_HOME=state_home, TERM="dumb")
            os.execve(FPDRV, [FPDRV, "shell", "--clock", "2025-01-25 14:30", *files], env)
        self.seen = ""

    def expect(self, text):
        """Reads until text has appeared since the last expect; returns what came."""
        deadline = time.monotonic() + TIMEOUT
        while text not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("expected %r" % text, self.seen)
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    fail("the shell ended while %r was awaited" % text, self.seen)
                self.seen += data.decode("utf-8", "replace").replace("\r", "")
        came, self.seen = self.seen.split(text, 1)
        return came + text

    def type(self, keys):
        os.write(self.fd, keys.encode())

    def exit_status(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if ready:
                try:
                    os.read(self.fd, 4096)
                except OSError:
                    time.sleep(0.02)
        os.kill(self.pid, 9)
        fail("the shell did not end", self.seen)


with tempfile.TemporaryDirectory(prefix="fpdrv-shell-") as state:
    shell = Terminal(state)
    shell.expect("fpdrv> ")
    start = '? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")\n'
    shell.type(start)
    shell.expect("0\n")
    shell.expect("fpdrv> ")

    # Tab: a dot-command, then one of .printer's subcommands (not a built-in's name).
    shell.type(".pri\t")
    shell.expect(".printer ")
    shell.type("pa\t")
    shell.expect("paper ")
    shell.type("out\n")
    shell.expect("paper out\n")
    shell.type(".printer paper ok\n")
    shell.expect("fpdrv> ")

    # Tab on a host function, in lower case: its name and the parenthesis of the call;
    # as the topic of .help, the name alone.
    shell.type("? cfbegint\t")
    shell.expect("CFBEGINTIC(")
    shell.type("0)\n")
    shell.expect("0\n")
    shell.expect("fpdrv> ")
    shell.type(".help cfbegint\t")
    shell.expect("CFBEGINTIC ")
    shell.type("\n")
    shell.expect("CFBEGINTIC(")
    shell.expect("fpdrv> ")

    # Ctrl-C drops the unfinished block: its line never runs.
    shell.type("IF .T.\n")
    shell.expect("...> ")
    shell.type('? "inside"\n')
    shell.expect("...> ")
    shell.type("\x03")
    shell.expect("fpdrv> ")
    shell.type('? "after"\n')
    came = shell.expect("after\n")
    if "inside\n" in came:
        fail("the dropped block ran", came)
    shell.expect("fpdrv> ")

    # Ctrl-C while a loop prints: the loop stops, and the shell still prints afterwards.
    shell.type("n := 0\n")
    shell.expect("fpdrv> ")
    for line in ("DO WHILE .T.", "n := n + 1", "? n", "ENDDO"):
        shell.type(line + "\n")
    shell.expect("\n200\n")
    shell.type("\x03")
    shell.expect("interrupted")
    shell.expect("fpdrv> ")
    shell.type('? "still", "printing"\n')
    shell.expect("still printing\n")
    shell.expect("fpdrv> ")

    # After @ only a variable fits: "h" completes to the variable, not to help.
    shell.type("hh := 0\n")
    shell.expect("fpdrv> ")
    shell.type("? CFGETTIME(@h\t")
    shell.expect("CFGETTIME(@hh")
    shell.type(", @hh)\n")
    shell.expect("fpdrv> ")

    # help with a name typed in part: the name it starts, the topic as typed.
    shell.type("help CFBEGIN\n")
    came = shell.expect("fpdrv> ")
    if "no function or topic CFBEGIN (did you mean " not in came or "CFBEGINTIC" not in came:
        fail("help CFBEGIN offered no name", came)
    shell.type("help\n")
    came = shell.expect("fpdrv> ")
    if "fpdrv help" in came or "help language:" not in came:
        fail("help in the shell names another command", came)

    # The history holds the lines typed so far, before the shell ends.
    with open(os.path.join(state, "fpdrv", "history"), encoding="utf-8") as history_file:
        if "help CFBEGIN" not in history_file.read():
            fail("the history was not written as lines were entered", came)

    # exit with the receipt open: a warning, then exit again leaves.
    shell.type("exit\n")
    shell.expect("A receipt is still open")
    shell.expect("fpdrv> ")
    shell.type("exit\n")
    status = shell.exit_status()
    if status != 0:
        fail("exit status %d" % status, shell.seen)
    if not os.path.exists(os.path.join(state, "fpdrv", "history")):
        fail("no history written under XDG_STATE_HOME", shell.seen)

    # Ctrl-D inside a block with a receipt open: the same warning as exit, then it leaves.
    shell = Terminal(state)
    shell.expect("fpdrv> ")
    shell.type(start)
    shell.expect("fpdrv> ")
    shell.type("? CFBEGINTIC(0)\n")
    shell.expect("fpdrv> ")
    shell.type("IF .T.\n")
    shell.expect("...> ")
    shell.type("\x04")
    shell.expect("A receipt is still open")
    shell.expect("fpdrv> ")
    shell.type("\x04")
    status = shell.exit_status()
    if status != 0:
        fail("exit status %d after Ctrl-D" % status, shell.seen)

    # QUIT in the file the shell runs first ends the shell, with nothing typed.
    quitting = os.path.join(state, "quits.prg")
    with open(quitting, "w", encoding="utf-8") as script:
        script.write('? "ran first"\nQUIT\n')
    shell = Terminal(state, quitting)
    shell.expect("ran first\n")
    status = shell.exit_status()
    if status != 0:
        fail("exit status %d after QUIT in the first file" % status, shell.seen)
print("ok")
