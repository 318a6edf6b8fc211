? "the next file ran after QUIT"  // parts/quits.prg, run before this file, ends the run
? "and so did its second line"
