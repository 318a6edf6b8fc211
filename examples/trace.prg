* trace.prg: the bytes on the line, and what the printer understood of them.
*   fpdrv run --clock "2025-01-25 14:30" examples/trace.prg
* Lines starting ">" are bytes from the computer, "<" bytes from the printer.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.journal
.trace on
h := 0
m := 0
* The clock: ESC "5", the acknowledgement 06 and ten digits (yy mm dd hh mi).
? CFGETTIME(@h, @m), h, m
* The position: ESC "C", the acknowledgement, then the four digits.
? CFDEFPOS(4, 9, "")
* A refused command: NAK (15), and the arguments are not sent.
.printer nak 'C'
? CFDEFPOS(4, 9, ""), CFERROR()
.printer nak 'C' off
* Two free texts on the 2x20 display, passed through in ESC "R" ... ESC "S" frames.
? CFDSPTEXT("Dzień dobry", "")
.trace off
.journal
.display
