t := "TYPE(t)"
? TYPE(t)
