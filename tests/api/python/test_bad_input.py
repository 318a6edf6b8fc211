"""What the Python module does with input the C interface cannot take as given: an Error
saying why, and nothing changed; and what a wire callback raises reaches the caller."""
import warnings

import pytest

import fpdrv

START = ("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")


@pytest.fixture
def session():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        assert s.CFSTART(*START) == 0
        yield s


class Raised(Exception):
    pass


def raise_own(s):
    raise Raised("from the callback")


def call_back_in(s):
    s.CFERROR()


@pytest.mark.parametrize("in_callback, raised, status", [
    (raise_own, Raised, None),
    (call_back_in, fpdrv.Error, fpdrv.Status.BUSY),
])
def test_what_a_wire_callback_raises_is_raised_by_the_call(session, in_callback, raised, status):
    s = session
    seen = []

    def on_byte(direction, byte, at_ns):
        seen.append(byte)
        in_callback(s)

    s.on_wire(on_byte)
    with pytest.raises(raised) as error:
        s.CFDSPTEXT("Dzień dobry", "")
    if status is not None:
        assert error.value.status == status
    assert len(seen) == 1  # not called again during that call
    assert s.printer.display()[0].startswith("Dzień dobry")  # the call was made
    s.on_wire(lambda direction, byte, at_ns: seen.append(byte))
    assert s.CFDSPTEXT("", "") == 0  # nothing left over for the next call
    assert len(seen) > 1


@pytest.mark.parametrize("what, action", [
    ("a wait of 2**32 + 5 ms", lambda s: s.wait(2**32 + 5)),
    ("a negative wait", lambda s: s.wait(-1)),
    ("a wait of 1.5 ms", lambda s: s.wait(1.5)),
    ("drawer '1'", lambda s: s.printer.set_drawer_closed("1", False)),
    ("a version of 2.0", lambda s: s.printer.set_version(2.0)),
    ("NAK for command 2**32 + 0x24", lambda s: s.printer.set_nak(2**32 + 0x24)),
    ("drawer 2**32 + 1", lambda s: s.printer.set_drawer_closed(2**32 + 1, False)),
    ("a print time of 2**32 ms", lambda s: s.printer.set_print_time(2**32)),
    ("tax rate 2**32", lambda s: s.printer.set_tax_rates(2**32, 0, 0, 0)),
    ("a PC time 2**32 s after midnight", lambda s: s.set_pc_time((0, 0, 2**32))),
    ("a PC time of minute 70", lambda s: s.set_pc_time((11, 70, 0))),
    ("a PC time of minute -5", lambda s: s.set_pc_time((12, -5, 0))),
    ("a PC time of hour 24", lambda s: s.set_pc_time((24, 0, 0))),
    ("a PC time without its second", lambda s: s.set_pc_time((12, 0))),
    ("a PC time that is no time", lambda s: s.set_pc_time(None)),
    ("an opening PC time of minute 60", lambda s: fpdrv.open_virtual(pc_time=(9, 60, 0))),
    ("a clock year 2**32 + 2025", lambda s: s.printer.set_clock((2**32 + 2025, 1, 1, 0, 0))),
    ("a clock without its minute", lambda s: s.printer.set_clock((2025, 1, 1, 0))),
    ("COM 2**32 + 1", lambda s: fpdrv.open_virtual(port=2**32 + 1)),
    ("an unknown condition", lambda s: s.printer.set_condition("paper_low")),
    ("an unknown pending condition", lambda s: s.printer.set_pending_now("receipt")),
    ("an unknown print job", lambda s: s.printer.set_print_time(100, job="invoice")),
])
def test_values_the_interface_cannot_hold_are_refused(session, what, action):
    s = session
    before = s.now_ns()
    with pytest.raises(fpdrv.Error) as raised:
        action(s)
    assert raised.value.status == fpdrv.Status.INVALID_ARGUMENT, what
    assert raised.value.detail, what
    assert s.now_ns() == before
    assert s.CFGETTIME() == (0, 14, 30)  # the session goes on as before


def test_a_recording_that_cannot_be_written_is_a_warning_once_and_the_result_stands():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30), record="/dev/full") as s:
        with pytest.warns(fpdrv.RecordingWarning, match="/dev/full was not written in full"):
            assert s.CFSTART(*START) == 0
        with warnings.catch_warnings():
            warnings.simplefilter("error")  # once only
            assert s.CFGETTIME() == (0, 14, 30)  # the session goes on
            assert s.CFBEGINTIC(0) == 0


def test_names_of_the_lists_are_given_when_one_is_unknown(session):
    with pytest.raises(fpdrv.Error) as raised:
        session.printer.set_condition("paper_low")
    assert "low_battery" in raised.value.detail


def test_a_name_holding_a_nul_is_no_function(session):
    with pytest.raises(fpdrv.Error) as raised:
        session.call("CFERROR\0 and more")
    assert raised.value.status == fpdrv.Status.UNKNOWN_FUNCTION


def test_a_close_refused_inside_a_call_leaves_the_session_open():
    s = fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30))
    s.on_wire(lambda direction, byte, at_ns: s.close())
    with pytest.raises(fpdrv.Error) as raised:
        s.CFSTART(*START)
    assert raised.value.status == fpdrv.Status.BUSY
    s.on_wire(None)
    assert s.CFGETTIME() == (0, 14, 30)
    s.close()
    with pytest.raises(fpdrv.Error) as raised:
        s.CFERROR()
    assert raised.value.status == fpdrv.Status.BAD_SESSION
