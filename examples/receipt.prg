* receipt.prg: one receipt from opening to change, and what the printer made of it.
*   fpdrv run --clock "2025-01-25 14:30" examples/receipt.prg
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFDEFPOS(1, 7, "Anna")
? CFBEGINTIC(0)
* PLU, name, rate letter, unit, price in grosze, quantity in thousandths, value
* (negative: the driver computes quantity x price).
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFLINETICK(103, "Sok", "A", "szt", 599, 1000, 599)
? CFSTORNOLI(103, "Sok", "A", "szt", 599, 1000, 599)
* Refused before anything is sent: lower-case rate, seven-digit quantity.
? CFLINETICK(104, "Woda", "a", "szt", 199, 1000, -1), CFERROR()
? CFLINETICK(104, "Woda", "A", "szt", 199, 1234567, -1), CFERROR()
* Close: no discount, transaction 42, paid 30,00.
? CFENDTICKE(0, 0, 42, 3000)
? CFENDTICKE(0, 0, 42, 3000), CFERROR()    // no receipt open any more
.roll
