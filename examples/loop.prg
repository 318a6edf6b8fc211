* loop.prg: a receipt built in a loop, with a condition for each line.
*   fpdrv run --clock "2025-01-25 14:30" examples/loop.prg
* Everything here is in fpdrv help (fpdrv help language, fpdrv help CFLINETICK).
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
total := 0
FOR i := 1 TO 4
  price := 100 * i + 49                 // grosze: 1,49  2,49  3,49  4,49
  quantity := 1000 * i                  // thousandths: 1, 2, 3, 4 pieces
  IF i = 3
    rate := "a"                         // lower case: the driver refuses the line
  ELSE
    rate := "B"
  ENDIF
  result := CFLINETICK(i, "Bułka nr " + STR(i, 1), rate, "szt", price, quantity, -1)
  IF result = 0
    total := total + price * quantity / 1000
    ? "line", i, "sold for", total
  ELSE
    ? "line", i, "refused:", result, "error", CFERROR()
  ENDIF
NEXT
* The customer pays in 10,00 notes: as many as cover the total.
paid := 0
DO WHILE paid < total
  paid := paid + 1000
ENDDO
? "total", total, "paid", paid
? CFENDTICKE(0, 0, 7, paid)
.roll
