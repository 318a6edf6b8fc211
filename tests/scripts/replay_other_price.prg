* The receipt of replay_receipt.prg with another price for the bread: the replay stops
* at the first byte of the price that differs, with status 3.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Chleb", "A", "szt", 460, 1000, -1)
? CFENDTICKE(0, 0, 42, 2000)
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
