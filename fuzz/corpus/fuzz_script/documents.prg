* Shift end, reports, slips, drawers and a goods-name batch.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFPARPRSTA(), CFPRSTATE(), CFPARPRREP(), CFPRREPORT()
? CFPRDETAIL(2025, 1, 1, 2025, 1, 31), CFPRGLOBAL(2024, 12, 1, 2024, 12, 31), CFPRDETAIL(2025, 13, 1, 2025, 1, 1)
? CFPARPAYIN(), CFPRPAYIN("1", "Jan Nowak", "Zasilenie", "100,00")
? CFPARPAYOU(), CFPRPAYOUT("2", "Bank", "Odprowadzenie", "50,00")
first := 1
last := 3
? CFBEGINPLU(@first, @last), first, last
? CFDEFPLU(1, "MLEKO 3,2%", "B"), CFDEFPLU(2, "", "A"), CFDEFPLU(3, "Woda", "Z")
? CFENDPLU()
? CFPARORDER(), CFBEGINORD("Kowalski", "Zamówienie 7")
? CFLINEORD(1, "x", "Chleb", "2 szt", ""), CFENDORDER()
? CFPARRETUR(), CFBEGINRET("Nowak", "", "", "Zwrot 3")
? CFLINERET(1, "x", "Mleko", "1 szt", ""), CFABORTDOC(), CFENDRETUR()
dn := ""
dk := 0
? CFPARDRAWE(1, @dn, @dk), dn, dk, CFDEFDRAWE(1, 1), CFDRAWEROP(1), CFDRAWEROP(4)
? CFSHIFTEND(), CFBEGINSHI("x"), CFDEFFOOTE("Stopka")
.roll
