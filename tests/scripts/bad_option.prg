? "never run"
