"""receipt.py: one receipt from opening to change through the fpdrv module, and the
paper roll. The calls of examples/receipt.prg, printed as the console prints them.

    PYTHONPATH=<prefix>/lib/python3.X/dist-packages python3 receipt.py
"""
import fpdrv


def main():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        print(s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, ""))
        print(s.CFDEFPOS(1, 7, "Anna"))
        print(s.CFBEGINTIC(0))
        # PLU, name, rate letter, unit, price in grosze, quantity in thousandths, value
        # (negative: the driver computes quantity x price).
        print(s.CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1))
        print(s.CFLINETICK(102, "Ser żółty", "B", "kg", 3290, 455, -1))
        print(s.CFLINETICK(103, "Sok", "A", "szt", 599, 1000, 599))
        print(s.CFSTORNOLI(103, "Sok", "A", "szt", 599, 1000, 599))
        # Refused before anything is sent: lower-case rate, seven-digit quantity.
        print(s.CFLINETICK(104, "Woda", "a", "szt", 199, 1000, -1), s.CFERROR())
        print(s.CFLINETICK(104, "Woda", "A", "szt", 199, 1234567, -1), s.CFERROR())
        # Close: no discount, transaction 42, paid 30,00; then once more, with none open.
        print(s.CFENDTICKE(0, 0, 42, 3000))
        print(s.CFENDTICKE(0, 0, 42, 3000), s.CFERROR())
        print(s.printer.take_roll(), end="")


if __name__ == "__main__":
    main()
