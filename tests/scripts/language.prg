* The console language without the driver: values, texts, built-ins, comments.
? 1, -2, 771, 12.5, 12.50, -0.25, 0x1B, 0xff     // numbers
? "Zażółć gęślą jaźń", 'single', "it's", 'say "hi"'
? NIL, .T., .F., .t.
?
total := 3.5 + 1.25       && decimals add up: 4.75
? total, total - 0.75, -total
Name := "Kowalski"
? "Pan " + name + "!", LEN(NAME)
? CHR(65) + CHR(0xA5) + CHR(0x88), ASC("ż"), LEN(CHR(0))
? "[" + SPACE(3) + "]", REPLICATE("=-", 5), LEN(REPLICATE("x", 255))
? Chr(0xB0) + chr(0xB1) + CHR(0xB2) + CHR(0xDB), CHR(0xFE)
   * an indented comment
? "// not a comment", '&& nor this'
