* The printer goes away during the first .wait and is back before the second: the call
* between fails with the link failure, the one after the second .wait finds it again.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
h := 0
m := 0
.wait 1500
? CFGETTIME(@h, @m), h, m, CFERROR()
.wait 3000
? CFGETTIME(@h, @m), h, m
