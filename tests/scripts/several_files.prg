* Scripts run in order in one session: the variables of the first are still here.
? greeting, LEN(greeting)
