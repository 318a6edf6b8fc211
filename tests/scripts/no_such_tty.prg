* Never runs: the device cannot be opened.
? "ran"
