.journal
