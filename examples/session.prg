* session.prg: open a session and ask the printer what it knows.
* Run with the printer's clock set, so the answers are always the same:
*   fpdrv run --clock "2025-01-25 14:30" examples/session.prg
*
* Before CFSTART every guarded call answers -1 and sends nothing.
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")   // already open: -1
.display
*
* Clock, date (two-digit year), version, last transaction, tax rates in 1/100 %.
? CFGETTIME(@h, @m), h, m
y := 0
mo := 0
d := 0
? CFGETDATE(@y, @mo, @d), y, mo, d
v := 0
sv := 0
? CFGETVERSI(@v, @sv), v, sv
n := 0
? CFGETLASTT(@n), n
r1 := 0
r2 := 0
r3 := 0
r4 := 0
? CFGETTAX(@r1, @r2, @r3, @r4), r1, r2, r3, r4
*
* Setting the clock: at most 58 minutes either way.
? CFDEFTIME(15, 28), CFGETTIME(@h, @m), h, m
? CFDEFTIME(16, 27), CFERROR()
? CFDEFTIME(24, 0), CFERROR()
*
* Position 1, operator 12 and the operator's name (23 characters at most).
? CFDEFPOS(1, 12, "Zofia Żółkiewska")
? CFDEFPOS(0, 12, "x"), CFERROR()
*
* What the printer supports, answered without asking it.
a := 0
b := 0
c := 0
t := ""
? CFPARLIBVE(@a, @b, @t), a, b, t
? CFPARPOS(@a, @b, @c, @t), a, b, c, LEN(t)
? CFPARHEADE(@a, @b, @c, @t), a, b, c, LEN(t)
? CFPARFISCA(@a), a
? CFPARMAXSH(@a), a
? CFPARTIME()
? CFGETCOEFF(@a, @b), CFPARFOOTE(@a, @b, @t), CFDEFFOOTE("x"), CFBEGINSHI("x")
? CFRESM(), CFRESO(), CFRESQ(), CFRESS(1, "a", "b")
k := 41.7
? CFRESN(@k), k
*
* The customer display: a 2x20 display on this printer.
name := ""
w := 0
lines := 0
set := ""
s1 := 0
s2 := 0
? CFPARDISPL(0, @name, @w, @lines, @set, @s1, @s2), name, w, lines, LEN(set), s1, s2
? CFPARDISPL(1, @name, @w, @lines, @set, @s1, @s2), name, w
? CFDSPITEM("MLEKO", 0, 2000, 398)
.display
? CFDSPTOTAL("RAZEM", 123456)
.display
? CFDSPPAIRS("Gotówka", 5000, "Reszta", 1002)
.display
? CFDSPTEXT("Dziękujemy", "Zapraszamy ponownie!")
.display
*
* Single status flags.
f := 0
? CFSTATUSA(@f), f
? CFSTATUSB(@f), f
? CFSTATUSC(@f), f
? CFSTATUSD(@f), f
? CFSTATUSE(@f), f
? CFSTATUSF(@f), f
.printer paper out
? CFSTATUSF(@f), f
.printer paper ok
