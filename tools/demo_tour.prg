* Welcome to fpdrv. This tour plays a point-of-sale program at the till: each line
* below is a call it would make, followed by what the driver answered. The printer is
* the virtual FP-600 on COM1 (or the port given with --port, held in the variable
* port); its waits run in virtual time, so the tour takes no time.
*
* Open the session. The driver resets the printer, judges its four status bytes, reads
* the tax rates, defines position 2 / operator 3 and greets on the customer display.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.display
*
* Outputs come back through variables passed by reference (@name).
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
r1 := 0
r2 := 0
r3 := 0
r4 := 0
? CFGETTAX(@r1, @r2, @r3, @r4), r1, r2, r3, r4
*
* The cashier signs in: position 1, operator 7.
? CFDEFPOS(1, 7, "Anna Kowalska")
*
* A receipt. Prices are in grosze (hundredths), quantities in thousandths; a negative
* value lets the driver compute it. The customer display follows the sale.
? CFBEGINTIC(0)
? CFLINETICK(1, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFDSPITEM("Mleko 3,2%", 0, 2000, 698)
.display
? CFLINETICK(2, "Chleb żytni", "B", "szt", 599, 1000, -1)
? CFLINETICK(3, "Kawa ziarnista 1kg", "A", "szt", 4999, 1000, -1)
* The coffee goes back: a storno line cancels it.
? CFSTORNOLI(3, "Kawa ziarnista 1kg", "A", "szt", 4999, 1000, -1)
? CFDSPTOTAL("RAZEM", 1297)
.display
*
* Close with 10 % discount, transaction 17 and 50,00 paid: the driver computes the
* total (11,67) and the change (38,33) itself.
? CFENDTICKE(10, 0, 17, 5000)
? CFDSPPAIRS("Do zapłaty", 1167, "Reszta", 3833)
.display
.roll
*
* A call that cannot be done is answered with -2: here a line with no receipt open.
* CFERROR gives the reason's code and CFPARMESSA its two texts.
? CFLINETICK(1, "Mleko", "B", "szt", 349, 1000, -1)
? CFERROR()
klasa := ""
opis := ""
? CFPARMESSA(CFERROR(), @klasa, @opis), klasa, opis
*
* The bytes on the line, as they pass: > from the computer, < from the printer.
* Every command is ESC and a letter, answered by ACK (06) and its reply.
papier := 0
.trace on
? CFSTATUSF(@papier), papier
.trace off
*
* The state report, printed by the printer itself.
? CFPRSTATE()
.roll
