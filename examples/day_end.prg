* day_end.prg: a day's end as a Clipper programmer writes it: the day's receipts
* sorted into bands with DO CASE, a PROCEDURE per receipt, then the daily report.
*   fpdrv run --clock "2025-01-25 14:30" examples/day_end.prg
PUBLIC nReceipts := 0
LOCAL aSales := {1250, 349, 8990, 0, 23450, 599}
LOCAL aBands := {0, 0, 0}, nSale, i
LOCAL dDay := CTOD("01/25/2025")

? "Day end for", DTOC(dDay), DayName(dDay)
CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
FOR i := 1 TO LEN(aSales)
   nSale := aSales[i]
   DO CASE
   CASE nSale == 0
      ?? "skip "
      LOOP
   CASE nSale < 1000
      aBands[1]++
   CASE nSale < 10000
      aBands[2]++
   OTHERWISE
      aBands[3]++
   ENDCASE
   Sell(nSale)
NEXT
? "receipts:", nReceipts
? "under 10,00:", aBands[1], "under 100,00:", aBands[2], "more:", aBands[3]
IF CFSHIFTEND() != 0
   ? "no daily report, error", CFERROR()
ENDIF
.roll

* One receipt of one line: the sale's amount as a single item.
PROCEDURE Sell(nAmount)
   CFBEGINTIC(0)
   CFLINETICK(1, "Towar", "A", "szt", nAmount, 1000, -1)
   CFENDTICKE(0, 0, nReceipts + 1, nAmount)
   nReceipts++
   RETURN

FUNCTION DayName(dDate)
   LOCAL cName
   DO CASE
   CASE DOW(dDate) == 1
      cName := "Sunday"
   CASE DOW(dDate) == 7
      cName := "Saturday"
   OTHERWISE
      cName := "a weekday"
   ENDCASE
RETURN cName
