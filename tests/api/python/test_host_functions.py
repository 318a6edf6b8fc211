"""The host functions as Python methods: signatures and documentation from the library's
catalogue, names checked, wrong calls raising TypeError, the checked mode, error codes by
name, and numbers checked for their C range."""
import ctypes
import inspect

import pytest

import fpdrv

START = ("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")


@pytest.fixture
def session():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        assert s.CFSTART(*START) == 0
        yield s


@pytest.mark.parametrize("name, parameters, gives", [
    ("CFLINETICK", ["plu", "name", "rate", "unit", "price", "quantity", "value"], None),
    ("CFENDTICKE", ["discount", "unused", "transaction", "paid"], None),
    ("CFGETTIME", [], "(result, hour, minute)"),
    ("CFERROR", [], None),
])
def test_each_function_is_a_method_with_its_signature_and_documentation(name, parameters, gives):
    method = getattr(fpdrv.Session, name)
    assert method.__name__ == name and method.__qualname__ == "Session." + name
    assert list(inspect.signature(method).parameters)[1:] == parameters
    doc = fpdrv._lib.fpdrv_function_describe
    described = fpdrv._FunctionDoc(size=ctypes.sizeof(fpdrv._FunctionDoc))
    assert doc(name.encode(), ctypes.byref(described)) == 0
    text = " ".join(inspect.getdoc(method).split())
    assert " ".join(described.summary.decode().split()) in text
    assert described.group.decode() in text
    assert (gives in text) if gives else "Gives (" not in text


def test_every_function_of_the_catalogue_is_a_method():
    for name in fpdrv.function_names():
        assert callable(getattr(fpdrv.Session, name)), name
        assert inspect.getdoc(getattr(fpdrv.Session, name)), name


def test_names_ignore_case_and_unknown_ones_are_attribute_errors(session):
    assert session.cfgettime() == (0, 14, 30)
    for unknown in ["CFLINETIK", "cflinetik", "CFLINETICKET", "CF", "cfnothing"]:
        assert not hasattr(session, unknown), unknown
    with pytest.raises(AttributeError):
        session.CFLINETIK(1)


def test_a_wrong_count_is_a_type_error_and_calls_nothing(session):
    assert session.CFENDTICKE(0, 0, 1, 0) == -2  # an error to see whether a call was made
    code = session.CFERROR()
    assert code == fpdrv.ErrorCode.RECEIPT_NOT_OPEN
    for inputs in [(1,), (1, 2), (None, None)]:
        with pytest.raises(TypeError):
            session.CFGETTIME(*inputs)
        with pytest.raises(TypeError, match="CFGETTIME"):
            session.call_function("cfgettime", *inputs)
    with pytest.raises(TypeError):
        session.CFBEGINTIC()
    assert session.CFERROR() == code
    assert session.CFBEGINTIC(number=0) == 0  # by keyword, as any Python function


@pytest.mark.parametrize("call, reason", [
    (lambda s: s.CFBEGINTIC("0"), "CFBEGINTIC(number): argument 1 is a text, not a number"),
    (lambda s: s.CFBEGINTIC(True), "CFBEGINTIC(number): argument 1 is a logical, not a number"),
    (lambda s: s.CFDEFPOS(1, 7, 3), "CFDEFPOS(number, number, text): argument 3 is a number, "
                                    "not a text"),
])
def test_a_wrong_kind_is_a_type_error_with_the_reason(session, call, reason):
    with pytest.raises(TypeError) as raised:
        call(session)
    assert str(raised.value) == reason
    # The raw form answers as the driver does, and the detail says the same.
    assert session.call("CFBEGINTIC", "0").result == -2
    assert session.detail() == "CFBEGINTIC(number): argument 1 is a text, not a number"


def test_checked_mode_raises_printer_error_with_the_code_and_its_texts():
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30), checked=True) as s:
        assert s.CFSTART(*START) == 0  # results of 0 and above come back as ever
        s.printer.set_paper_out(True)
        with pytest.raises(fpdrv.PrinterError) as raised:
            s.CFBEGINTIC(0)
        error = raised.value
        assert (error.function, error.result, error.code) == ("CFBEGINTIC", -2, 0x310)
        assert error.code is fpdrv.ErrorCode.NO_PAPER
        assert error.texts == fpdrv.describe_error(fpdrv.ErrorCode.NO_PAPER)
        assert "NO_PAPER" in str(error) and "Brak papieru" in str(error)
        # Per call, and for the session, it can be left off.
        assert s.call_function("CFBEGINTIC", 0, checked=False) == -2
        s.checked = False
        assert s.CFBEGINTIC(0) == -2
        with pytest.raises(fpdrv.PrinterError):
            s.call_function("CFBEGINTIC", 0, checked=True)
        # A second CFSTART is -1 (a session is open), with no error code behind it.
        s.checked = True
        with pytest.raises(fpdrv.PrinterError) as raised:
            s.CFSTART(*START)
        assert raised.value.result == -1


def test_error_codes_by_name_are_the_librarys():
    for code in fpdrv.ErrorCode:
        assert fpdrv._lib.fpdrv_error_code_name(code).decode() == code.name
    assert fpdrv._lib.fpdrv_error_code_name(0x311) is None
    assert fpdrv.describe_error(fpdrv.ErrorCode.NO_PAPER)[1] == "Brak papieru"


@pytest.mark.parametrize("what, action", [
    ("a number beyond a double", lambda s: s.CFBEGINTIC(10**400)),
    ("an output's start beyond a double", lambda s: s.call("CFBEGINTIC", fpdrv.Ref(-10**400))),
    ("an error code beyond an int", lambda s: fpdrv.describe_error(2**32 + 784)),
    ("a number that is no error code", lambda s: fpdrv.describe_error(0x311)),
    ("an error code that is no integer", lambda s: fpdrv.describe_error(784.0)),
    ("a device path holding a NUL", lambda s: fpdrv.open_device("/tmp/x\0y")),
    ("an empty device path", lambda s: fpdrv.open_device("")),
])
def test_values_beyond_their_c_range_are_errors(session, what, action):
    with pytest.raises(fpdrv.Error) as raised:
        action(session)
    assert raised.value.status == fpdrv.Status.INVALID_ARGUMENT, what
    assert raised.value.detail, what
    assert session.CFGETTIME() == (0, 14, 30)


def test_the_c_example_names_the_close_arguments_as_the_catalogue_does():
    # A program following the example must not take the discount for another argument.
    import os
    import re
    example = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples", "c",
                           "receipt.c")
    with open(example, encoding="utf-8") as source:
        found = re.search(r"static int end_receipt\(([^)]*)\)", source.read())
    named = [part.split()[-1] for part in found.group(1).split(",")]
    assert named == list(inspect.signature(fpdrv.Session.CFENDTICKE).parameters)[1:]
