* A receipt against the printer of replay_receipt.rec (recorded against the virtual
* printer with fpdrv run --record): the driver's bytes must be the recorded computer's.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Chleb", "A", "szt", 450, 1000, -1)
? CFENDTICKE(0, 0, 42, 2000)
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
