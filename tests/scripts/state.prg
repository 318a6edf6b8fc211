* The driver's state record before any session.
.state
