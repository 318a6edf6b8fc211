* A receipt whose close meets a stopped printer or a flooded line, then the next receipt.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1), CFERROR()
.wait 1500
? CFENDTICKE(0, 0, 42, 1000), CFERROR()
? CFBEGINTIC(0), CFERROR()
