* --echo: each statement before what it prints; comments and blank lines are not shown.

? "one"
FOR i := 1 TO 2
  ? i
NEXT
.run parts/first.prg
? port
