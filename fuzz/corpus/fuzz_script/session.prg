* A session: start, the printer's clock, rates and parameters, the display.
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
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
? CFDEFTIME(15, 28), CFDEFTIME(24, 0), CFERROR()
? CFDEFPOS(1, 12, "Zofia Żółkiewska"), CFDEFPOS(0, 12, "x"), CFERROR()
a := 0
b := 0
c := 0
t := ""
? CFPARLIBVE(@a, @b, @t), a, b, t
? CFPARPOS(@a, @b, @c, @t), a, b, c, LEN(t)
? CFPARHEADE(@a, @b, @c, @t), CFPARFISCA(@a), CFPARMAXSH(@a), CFPARTIME()
k := 41.7
? CFRESN(@k), k, CFRESS(1, "a", "b"), CFRESM()
name := ""
w := 0
lines := 0
set := ""
s1 := 0
s2 := 0
? CFPARDISPL(0, @name, @w, @lines, @set, @s1, @s2), name, w, lines, LEN(set), s1, s2
? CFDSPITEM("MLEKO", 0, 2000, 398)
? CFDSPTOTAL("RAZEM", 123456)
? CFDSPPAIRS("Gotówka", 5000, "Reszta", 1002)
? CFDSPTEXT("Dziękujemy", "Zapraszamy ponownie!")
.display
f := 0
? CFSTATUSA(@f), CFSTATUSB(@f), CFSTATUSC(@f), CFSTATUSD(@f), CFSTATUSE(@f), CFSTATUSF(@f), f
.state
