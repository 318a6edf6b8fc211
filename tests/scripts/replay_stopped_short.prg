* Only the session start of replay_receipt.prg: the recording expects the receipt too, so
* the run ends with status 3, naming the first byte the driver never sent.
? CFSTART("", 0, port, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
