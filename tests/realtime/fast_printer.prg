.printer print-time 100
