* The language and the dot-commands, without much of the driver.
? 1, -2, 771, 12.5, 12.50, -0.25, 0x1B, 0xff     // numbers
? "Zażółć gęślą jaźń", 'single', "it's", 'say "hi"'
? NIL, .T., .F., .t.
total := 3.5 + 1.25       && decimals
? total, total - 0.75, -total, --total, 99999999999999999999 + 1
? CHR(65) + CHR(0xA5), ASC("ż"), LEN(CHR(0)), SPACE(3), REPLICATE("=-", 5)
big := SPACE(65535)
? LEN(big), CFPARMESSA(0x202, @big, @big), big
? CFERROR(1, "x", @a), CFERROR(), CFGETVERSION(@a, @b)
.trace on
.time 23:59:58
.wait 5000
.now
.printer clock 2089-12-31 23:59
.printer tax 23 8 255 0
.printer lasttx 65535
.printer display 2
.trace off
.state
? CFSTART("", 0, 2, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""), CFERROR()
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
x := "unterminated
