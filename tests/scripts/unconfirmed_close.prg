* A close whose ESC "$" the printer never saw: the driver asks the printer, which still
* holds the receipt, and reports the sale as failed; the next opening cancels it, so the
* sale is never printed twice.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
? CFLINETICK(1, "Chleb razowy", "A", "szt", 450, 1000, -1)
.printer at '$' before-ack silent 100
? CFENDTICKE(0, 0, 1, 500), CFERROR()
.state
? CFBEGINTIC(0)
? CFLINETICK(1, "Chleb razowy", "A", "szt", 450, 1000, -1)
? CFENDTICKE(0, 0, 2, 500), CFERROR()
.roll
* The printer takes ESC "$" and prints the receipt, then its ACK is lost: the driver asks
* the printer, which has no receipt open any more, and reports the sale done, printed once.
? CFBEGINTIC(0)
? CFLINETICK(1, "Masło", "A", "szt", 699, 1000, -1)
.printer at '$' before-ack drop
.printer faults
? CFENDTICKE(0, 0, 3, 0), CFERROR()
.printer faults
? CFBEGINTIC(0)
? CFCANCELTI()
.roll
