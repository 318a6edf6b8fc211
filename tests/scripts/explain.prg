* --explain: why each call that returned a negative number failed, on standard error;
* standard output stays as without it.
h := 0
? CFGETTIME(h, @m)
? CFGETTIME(@h, @m)
? CFGETTIME(@h)
t := ""
? CFGETTIME(@t, @h)
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
? CFLINETICK(1, "Mleko", "B", "szt", 349, 1000, -1)
? CFPARFOOTE(@h, @h, @t)
? CFERROR()
