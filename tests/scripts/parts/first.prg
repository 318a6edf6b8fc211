* Run before several_files.prg in the same session.
greeting := "dzień dobry"
? "first"
