* A script error stops the run: what came before stays printed.
? "first"
? "second", 1 +
? "never printed"
