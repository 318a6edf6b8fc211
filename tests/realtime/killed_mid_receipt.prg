* The printer goes away while the receipt is open: the next line fails as a link failure.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
.wait 1500
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1), CFERROR()
