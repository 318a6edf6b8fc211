? "before"
x := NOSUCHFUNCTION(1, 2)
