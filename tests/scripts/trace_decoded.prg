* The trace file decodes what the bytes mean: status bits by name, the receipt line
* record, the receipt total (ESC 0x07 outside a receipt is no total), the text lines.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFBEGINTIC(0)
? CFLINETICK(101, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFSTORNOLI(101, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFLINETICK(102, "Mleko 3,2% 1l", "A", "szt", 349, 2000, -1)
? CFENDTICKE(10, 0, 17, 1000)
* A receipt opened with a number: its ESC 0x07 carries no total.
? CFBEGINTIC(5)
? CFLINETICK(103, "Sok", "A", "szt", 599, 1000, 599)
? CFENDTICKE(0, 0, 18, 0)
.printer paper out
? CFBEGINTIC(0), CFERROR()
