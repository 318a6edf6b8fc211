"""What a point-of-sale tester checks when paper runs out in the middle of a receipt:
the driver's answers, and what the roll shows. Copy and adapt.

    PYTHONPATH=<prefix>/lib/python3.X/dist-packages python3 -m pytest test_paper_out.py
"""
import pytest

import fpdrv

OK, FAILED = 0, -2
NO_PAPER, RECEIPT_NOT_OPEN = fpdrv.ErrorCode.NO_PAPER, fpdrv.ErrorCode.RECEIPT_NOT_OPEN


@pytest.fixture
def session():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        assert s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "") == OK
        yield s


def sell(s, plu, name, price):
    return s.CFLINETICK(plu, name, "A", "szt", price, 1000, -1)


def test_paper_out_mid_receipt_cancels_it_and_the_next_receipt_prints(session):
    s = session
    assert s.CFBEGINTIC(0) == OK
    assert sell(s, 1, "Mleko", 349) == OK

    s.printer.set_paper_out(True)
    assert sell(s, 2, "Chleb", 450) == FAILED
    assert s.CFERROR() == NO_PAPER
    klasa, opis = fpdrv.describe_error(s.CFERROR())
    assert opis == "Brak papieru"
    # The printer ended the receipt: nothing more goes onto it.
    assert sell(s, 2, "Chleb", 450) == FAILED
    assert s.CFERROR() == RECEIPT_NOT_OPEN
    # Without paper nothing is printed yet: the cancellation waits for the paper.
    roll = s.printer.take_roll()
    assert "MLEKO" in roll and "CHLEB" not in roll and "ANULOWANY" not in roll

    s.printer.set_paper_out(False)
    assert s.CFBEGINTIC(0) == OK
    assert sell(s, 2, "Chleb", 450) == OK
    assert s.CFENDTICKE(0, 0, 43, 500) == OK
    roll = s.printer.take_roll()
    # With paper back, the cancelled receipt is finished first, then the new one prints.
    assert roll.index("ANULOWANY") < roll.index("CHLEB")
    assert roll.count("ANULOWANY") == 1
    assert "RESZTA                              0,50" in roll


def test_the_session_will_not_open_without_paper():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        s.printer.set_paper_out(True)
        assert s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "") == FAILED
        assert s.CFERROR() == NO_PAPER


@pytest.mark.parametrize("inputs", [(1,), (1, 2), ("a", "b"), (None, None)])
def test_arguments_the_function_does_not_take_are_a_type_error(session, inputs):
    # CFGETTIME takes nothing but its two outputs, which it returns after its result.
    with pytest.raises(TypeError):
        session.CFGETTIME(*inputs)
    assert session.CFGETTIME() == (OK, 14, 30)


def test_checked_mode_raises_with_the_code_and_its_texts():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30), checked=True) as s:
        s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
        s.printer.set_paper_out(True)
        with pytest.raises(fpdrv.PrinterError) as raised:
            s.CFBEGINTIC(0)
        assert raised.value.code == NO_PAPER
        assert raised.value.texts[1] == "Brak papieru"


def test_a_closed_session_is_an_error_not_a_crash():
    s = fpdrv.open_virtual()
    s.close()
    with pytest.raises(fpdrv.Error) as raised:
        s.CFERROR()
    assert raised.value.status == fpdrv.Status.BAD_SESSION


def test_a_character_the_printer_lacks_is_an_error(session):
    with pytest.raises(fpdrv.Error) as raised:
        session.CFDSPTEXT("5 €", "")
    assert raised.value.status == fpdrv.Status.BAD_TEXT
    assert "U+20AC" in raised.value.detail
