* faults.prg: the virtual printer misbehaving on purpose, and what the driver reports.
*   fpdrv run --clock "2025-01-25 14:30" examples/faults.prg
klasa := ""
opis := ""
* Out of paper: the session does not open (0x310 = 784).
.printer paper out
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFERROR(), CFPARMESSA(CFERROR(), @klasa, @opis), klasa, opis
.printer paper ok
* A printer that does not answer: after 5 seconds, a link failure (0x202 = 514).
.printer silent on
.now
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.now
? CFERROR(), CFPARMESSA(CFERROR(), @klasa, @opis), klasa, opis
.printer silent off
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
* The printer refuses the clock change: 0x307 = 775.
.printer nak '6'
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
? CFDEFTIME(14, 40), CFERROR()
.printer nak '6' off
? CFDEFTIME(14, 40), CFGETTIME(@h, @m), h, m
* A receipt line the printer will not take: the receipt ends (0x305 = 773).
? CFBEGINTIC(0)
.printer refuse-item
? CFLINETICK(1, "Chleb razowy", "A", "szt", 450, 1000, -1), CFERROR()
? CFLINETICK(1, "Chleb razowy", "A", "szt", 450, 1000, -1), CFERROR()
* A drawer left open.
? CFDEFDRAWE(1, 0)
.printer drawer 2 open
o := 0
? CFDRAWERIS(1, @o), o, CFDRAWERIS(2, @o), o
* Bad dot-command arguments are script errors; this one would stop the script:
* .printer drawer 4 open
