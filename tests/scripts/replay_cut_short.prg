* A recording cut short (its last line half written, no end line) is refused before any
* script runs, naming the line.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
