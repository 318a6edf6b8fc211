"""The driver over a pseudo-terminal to fpdrv printer: the same results and the same
journal as in virtual time, and the printer decoded exactly the commands the driver sent."""
import os

from realtime import (CLOCK, Printer, TempDir, collapse_runs, command_bytes_of_journal,
                      command_bytes_of_trace, fail, journal_lines, run, split_trace)

SCRIPT = "receipt_session.prg"

# Short print times on both sides keep the test to a few seconds.
virtual, _ = run(["run", "--clock", CLOCK, "fast_printer.prg", SCRIPT, "journal.prg"])
if virtual.returncode != 0:
    fail("virtual run: " + virtual.stderr)
lines = virtual.stdout.splitlines()
result_count = sum(1 for line in open(os.path.join(os.path.dirname(__file__), SCRIPT),
                                      encoding="utf-8") if line.startswith("?"))
virtual_results, virtual_journal = lines[:result_count], lines[result_count:]

with TempDir() as tmp:
    printer = Printer(link=os.path.join(tmp, "printer"), extra=["--printer", "print-time 100"])
    try:
        real, seconds = run(["run", "--trace", "--tty", printer.link, SCRIPT])
    finally:
        out, err, status = printer.finish()
    if os.path.lexists(printer.link):
        fail("the link outlived fpdrv printer")

if real.returncode != 0 or real.stderr:
    fail("run --tty: status %d, %s" % (real.returncode, real.stderr))
if status != 0 or err:
    fail("fpdrv printer: status %d, %s" % (status, err))
real_results, trace = split_trace(real.stdout)
if real_results != virtual_results:
    fail("results differ:\nvirtual %s\nreal    %s" % (virtual_results, real_results))
journal = journal_lines(out)
if collapse_runs(journal) != collapse_runs(virtual_journal):
    fail("journals differ:\nvirtual:\n%s\nreal:\n%s" % ("\n".join(virtual_journal),
                                                       "\n".join(journal)))
sent = command_bytes_of_trace(trace)
decoded = command_bytes_of_journal(journal)
if sent != decoded:
    fail("the driver sent %s, the printer decoded %s" % (sent, decoded))
if "roll: " not in out or "PARAGON" not in out:
    fail("the roll was not shown:\n" + out)
print("ok: %d results, %d journal entries, %d commands in %.1f s" %
      (len(real_results), len(journal), len(sent), seconds))
