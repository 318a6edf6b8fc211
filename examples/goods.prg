* goods.prg: a receipt sold from an array of goods, as a Clipper point-of-sale
* program writes it: LOCALs, an array of arrays, a FUNCTION that formats a line.
*   fpdrv run --clock "2025-01-25 14:30" examples/goods.prg
LOCAL aGoods := { ;
   {101, "Mleko 3,2% 1l", "B", "szt", 349, 2000}, ;
   {102, "Ser żółty", "B", "kg", 3290, 455}, ;
   {103, "Sok jabłkowy", "A", "szt", 599, 1000} }
LOCAL nTotal := 0, nLine, aItem

IF CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "") != 0
   ? "no printer:", CFERROR()
   QUIT
ENDIF
CFBEGINTIC(0)
FOR nLine := 1 TO LEN(aGoods)
   aItem := aGoods[nLine]
   IF CFLINETICK(aItem[1], aItem[2], aItem[3], aItem[4], aItem[5], aItem[6], -1) == 0
      nTotal += LineValue(aItem)
      ? FormatLine(nLine, aItem)
   ELSE
      ? "line", nLine, "refused, error", CFERROR()
   ENDIF
NEXT
? REPLICATE("-", 36)
? PADR("RAZEM", 26) + Money(nTotal)
? CFENDTICKE(0, 0, 7, ROUND(nTotal + 49, -2))
.roll

* The value of a line in grosze: the price times the quantity (in thousandths).
FUNCTION LineValue(aItem)
RETURN ROUND(aItem[5] * aItem[6] / 1000, 0)

* "1 Mleko 3,2% 1l      2 x 3,49    6,98"
FUNCTION FormatLine(nLine, aItem)
   LOCAL cQuantity := LTRIM(STR(aItem[6] / 1000, 8, 3))
   cQuantity := STRTRAN(STRTRAN(cQuantity, ".000", ""), ".", ",")
   RETURN STR(nLine, 1) + " " + PADR(aItem[2], 14) + PADL(cQuantity, 5) + " x " + ;
          PADL(ALLTRIM(Money(aItem[5])), 6) + Money(LineValue(aItem))

* Grosze as złote with a decimal comma, right-aligned in 10.
FUNCTION Money(nGrosze)
RETURN TRANSFORM(nGrosze / 100, "@E 999,999.99")
