* fpdrv plays the host program's runtime: each line below is a call, as the point-of-sale
* program would make it, followed by what the driver answered.
*
* Every failure ends as a numeric code; CFPARMESSA turns a code into two Polish texts.
* Its outputs are variables passed by reference (@name) that hold texts already.
klasa := ""
opis := ""
? CFPARMESSA(0, @klasa, @opis), klasa, opis
? CFPARMESSA(771, @klasa, @opis), klasa, opis
? CFPARMESSA(0x202, @klasa, @opis), klasa, opis
*
* A call with the wrong arguments is refused with -2, and CFERROR tells why (771 = 0x303).
? CFPARMESSA(771)
? CFERROR()
*
* The driver's state record, field by field.
.state
