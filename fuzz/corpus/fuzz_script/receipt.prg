* A receipt from opening to change, then what the printer made of it.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFDEFPOS(1, 7, "Anna")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFLINETICK(103, "Sok", "A", "szt", 599, 1000, 599)
? CFSTORNOLI(103, "Sok", "A", "szt", 599, 1000, 599)
? CFLINETICK(104, "Woda", "a", "szt", 199, 1000, -1), CFERROR()
? CFLINETICK(104, "Woda", "A", "szt", 199, 1234567, -1), CFERROR()
? CFLINETICK(105, REPLICATE("Długa nazwa ", 30), "D", "l", 2147483647, 999999, -1)
? CFENDTICKE(10, 0, 42, 3000)
? CFENDTICKE(0, 0, 42, 3000), CFERROR()
? CFBEGINTIC(7)
? CFLINETICK(1, "Chleb", "E", "szt", 450, 1000, -1)
? CFCANCELTI(), CFCANCELTI()
.roll
.journal
.now
