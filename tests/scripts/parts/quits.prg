* Run before quit_ends_run.prg: its QUIT ends the whole run.
? "before QUIT"
QUIT
? "after QUIT in the same file"
