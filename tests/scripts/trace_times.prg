* The timed trace: milliseconds of virtual time, the text of the printable bytes, rows of
* 16 bytes for long bursts, and a line for a command that got no answer.
? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
.trace times
h := 0
m := 0
? CFGETTIME(@h, @m), h, m
? CFDSPTEXT("Dzień dobry", "Żółw")
.printer silent on
? CFGETTIME(@h, @m), CFERROR()
.printer silent off
* Back to the plain form, which stays as it always was.
.trace plain
? CFGETTIME(@h, @m), h, m
.trace off
? CFGETTIME(@h, @m), h, m
