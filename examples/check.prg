* check.prg: ask a printer what it knows, changing nothing and printing nothing, so it
* suits a real printer as well as the virtual one:
*   fpdrv run --tty /dev/ttyUSB0 examples/check.prg
* (it uses no .display, .roll, .journal or .printer: those need the virtual printer).
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
*
* Clock, date (two-digit year), version, last transaction, tax rates in 1/100 %.
h := 0
m := 0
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
* The status functions A to F and their flags, then the last error and its texts.
f := 0
? "A", CFSTATUSA(@f), f
? "B", CFSTATUSB(@f), f
? "C", CFSTATUSC(@f), f
? "D", CFSTATUSD(@f), f
? "E", CFSTATUSE(@f), f
? "F", CFSTATUSF(@f), f
class := ""
detail := ""
? CFPARMESSA(CFERROR(), @class, @detail), class, detail
*
* The customer display greets.
? CFDSPTEXT("Dzień dobry", "fpdrv")
