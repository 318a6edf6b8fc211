* A session start, a receipt with three lines, and the state report: run in virtual time
* and over a pseudo-terminal, with the same results.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFDEFPOS(1, 7, "Anna")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFLINETICK(103, "Sok", "A", "szt", 599, 1000, 599)
? CFENDTICKE(0, 0, 42, 3000)
? CFPRSTATE(), CFERROR()
