"""The Python module's fault plans and device sessions: a plan fires in the call it was
armed for and is listed until then; bad plans and devices raise Error saying why."""
import os
import pty

import pytest

import fpdrv

START = ("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
LINK_FAILURE = 0x202


@pytest.fixture
def receipt():
    """A session with a receipt open and one line on it."""
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        assert s.CFSTART(*START) == 0
        assert s.CFBEGINTIC(0) == 0
        assert s.CFLINETICK(101, "Sok", "A", "szt", 599, 1000, -1) == 0
        yield s


def test_a_close_that_loses_its_ack_is_settled_as_done(receipt):
    s = receipt
    s.printer.arm_fault("$", "before-ack", "drop")
    assert s.printer.faults() == ["at '$'#1 before-ack drop (seen 0)"]
    assert s.CFENDTICKE(0, 0, 6, 599) == 0  # the printer, asked, has no receipt open
    assert s.CFERROR() == 0
    assert s.printer.faults() == []
    assert s.printer.take_roll().count("SUMA PLN") == 1


def test_a_close_that_never_reached_the_printer_fails_as_a_link_failure(receipt):
    s = receipt
    s.printer.arm_fault("$", "before-ack", "silent", 100)
    assert s.CFENDTICKE(0, 0, 6, 599) == -2
    assert s.CFERROR() == LINK_FAILURE
    assert "SUMA PLN" not in s.printer.take_roll()


def test_arguments_of_actions_and_clearing(receipt):
    s = receipt
    s.printer.arm_fault(0x2A, "after_ack", "silent", 500, occurrence=2)
    s.printer.arm_fault("any", "after-byte", "send", 0x15, "*", reply_byte=3)
    s.printer.arm_fault("record", "carried-out", "burst", 4)
    assert s.printer.faults() == [
        "at '*'#2 after-ack silent 500 (seen 0)",
        "at any#1 after-byte 3 send 0x15 0x2A (seen 0)",
        "at record#1 carried-out burst 4 0x55 (seen 0)",
    ]
    s.printer.clear_faults()
    assert s.printer.faults() == []
    assert s.CFENDTICKE(0, 0, 6, 599) == 0


@pytest.mark.parametrize("command, point, action, args, options, detail", [
    ("$", "after-ack", "nak", (), {}, "only replace the acknowledgement"),
    ("$", "before-ack", "delay", (), {}, "delay takes 1 to 1 arguments"),
    ("$", "before-ack", "delay", (3_600_001,), {}, "a delay of 1 to 3600000 ms"),
    ("$", "before-ack", "replace", (256,), {}, "byte 256"),
    ("$", "somewhere", "drop", (), {}, "unknown point 'somewhere'"),
    ("$", "before-ack", "explode", (), {}, "unknown action 'explode'"),
    (256, "before-ack", "drop", (), {}, "command 256 is not 0 to 255"),
    (2**40, "before-ack", "drop", (), {}, "command 1099511627776"),
    ("$", "before-ack", "drop", (), {"occurrence": 0}, "occurrence 0 is not 1 to 1000000"),
    ("$", "after-byte", "drop", (), {"reply_byte": -1}, "reply_byte -1"),
    ("$", "before-ack", "silent", (1.5,), {}, "amount 1.5"),
    ("$", 1, "drop", (), {}, "unknown point 1"),
    ("$", "before-ack", 0, (), {}, "unknown action 0"),
])
def test_plans_that_cannot_be_armed(receipt, command, point, action, args, options, detail):
    with pytest.raises(fpdrv.Error) as raised:
        receipt.printer.arm_fault(command, point, action, *args, **options)
    assert raised.value.status == fpdrv.Status.INVALID_ARGUMENT
    assert detail in raised.value.detail
    assert receipt.printer.faults() == []


def test_devices_that_cannot_be_opened():
    controller, device = pty.openpty()
    try:
        path = os.ttyname(device)
        with fpdrv.open_device(path) as s:
            for path_tried, reason in [("/nonexistent/ttyUSB9", "No such file or directory"),
                                       ("/dev/null", "not a serial device"),
                                       (path, "busy: another program has it open")]:
                with pytest.raises(fpdrv.Error) as raised:
                    fpdrv.open_device(path_tried)
                assert raised.value.status == fpdrv.Status.DEVICE
                assert raised.value.detail.startswith(path_tried + ": ")
                assert reason in raised.value.detail
            # No virtual printer behind a device.
            with pytest.raises(fpdrv.Error) as raised:
                s.printer.arm_fault("$", "before-ack", "drop")
            assert raised.value.status == fpdrv.Status.NOT_SUPPORTED
    finally:
        os.close(device)
        os.close(controller)
