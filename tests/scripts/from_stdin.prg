? "read from standard input"
? oops
