* The printer misbehaving between calls.
klasa := ""
opis := ""
.printer paper out
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFERROR(), CFPARMESSA(CFERROR(), @klasa, @opis), klasa, opis
.printer paper ok
.printer silent on
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.printer silent off
.printer pending transaction
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.printer nak '6'
h := 0
m := 0
? CFGETTIME(@h, @m), CFDEFTIME(14, 40), CFERROR()
.printer nak '6' off
.printer garble 3
? CFGETTIME(@h, @m), h, m
.printer status 2 0x02
? CFBEGINTIC(0), CFERROR()
.printer status 2 auto
.printer cts low
? CFBEGINTIC(0), CFERROR()
.printer cts high
? CFBEGINTIC(0)
.printer refuse-item
? CFLINETICK(1, "Chleb razowy", "A", "szt", 450, 1000, -1), CFERROR()
.printer drawer 2 open
o := 0
? CFDEFDRAWE(1, 0), CFDRAWERIS(1, @o), o, CFDRAWERIS(2, @o), o
.printer display 1
? CFDSPTEXT("12345678901", "")
.display
.printer pending shift
.printer print-time 10000
? CFSHIFTEND(), CFERROR()
.journal
