* documents.prg: what the printer prints besides receipts.
*   fpdrv run --clock "2025-01-25 14:30" examples/documents.prg
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
*
* A pay-in slip: four texts (number, payer, title, amount on this printer's form), each
* at most 20 characters, right-aligned.
? CFPARPAYIN(), CFPRPAYIN("KP 17/2025", "Jan Nowak", "Wpłata do kasy", "150,00")
.roll
*
* Goods names with their tax rates, loaded in a batch of at most 400.
first := 1
last := 1000
? CFBEGINPLU(@first, @last), first, last
? CFDEFPLU(1, "Mleko 3,2% 1l", "B")
? CFDEFPLU(2, "Chleb żytni", "B")
? CFDEFPLU(3, "", "A")               // a blank name empties the entry
? CFDEFPLU(4, "Kawa", "x"), CFERROR()  // no such rate
? CFENDPLU()
.roll
*
* An order slip, assembled over several calls and printed on the printer's form.
? CFPARORDER(), CFBEGINORD("Stolik 4", "Kelner: Piotr")
? CFLINEORD(0, "", "", "Pizza", "")
? CFLINEORD(1, "", "", "Sok", "")
? CFSHIFTEND(), CFERROR()            // nothing else while a slip is open
? CFENDORDER()
.roll
*
* Reports for a date range, the state report, and the end of the shift.
? CFPRDETAIL(2025, 1, 1, 2025, 1, 25)
? CFPRGLOBAL(2025, 1, 25, 2025, 1, 1), CFERROR()   // the range runs backwards
? CFPARPRSTA(), CFPRSTATE()
? CFSHIFTEND()
.roll
*
* The cash drawers: none are used until the drawer device is chosen.
name := ""
count := 0
? CFPARDRAWE(1, @name, @count), name, count
? CFDRAWEROP(1)
? CFDEFDRAWE(1, 0), CFDRAWEROP(1)
open := 0
? CFDRAWERIS(1, @open), open
