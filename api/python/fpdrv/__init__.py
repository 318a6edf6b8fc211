"""fpdrv: the FP-600 fiscal printer driver for Python point-of-sale programs.

A thin layer over the C library (libfpdrv) through ctypes: every call goes through the
same C interface a C program uses, and through the driver's one catalogue and binding.

    import fpdrv
    with fpdrv.open_virtual(clock=(2025, 1, 25, 14, 30)) as s:
        s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")   # -> 0
        result, hour, minute = s.CFGETTIME()                          # outputs come back
        s.printer.set_paper_out(True)                                 # a fault, for tests
        if s.CFBEGINTIC(0) < 0 and s.CFERROR() == fpdrv.ErrorCode.NO_PAPER:
            print(s.printer.take_roll())

    with fpdrv.open_device("/dev/ttyUSB0", checked=True, record="day.rec") as s:  # a real
        s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")   # printer, recorded

    with fpdrv.open_replay("day.rec") as s:                           # ... played back
        s.CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
        s.check_replay(at_end=True)                # raises Error REPLAY_DIFFERS if not

Every host function is a method of Session (help(fpdrv.Session.CFLINETICK) shows its
documentation), taking its inputs only: outputs are filled in and returned after the
result, as a tuple ``(result, output, ...)``; a function without outputs returns its
result alone. Names ignore case (``s.cfgettime``). A wrong count of inputs, or an input of
the wrong kind (a text for a number), raises TypeError saying which; the function is not
called for a wrong count. ``s.call_function(name, ...)`` is the same by name.

The result is the driver's code (0, -1, -2, ...) because a program branches on it;
CFERROR() gives the last error, ErrorCode names it, describe_error gives its texts. In
checked mode (``open_virtual(checked=True)``, ``s.checked = True``, or
``s.call_function(name, ..., checked=True)``) a negative result raises PrinterError
instead, carrying the result, the error code and its texts.

``s.call(name, *values)`` is the raw form: values as given, ``Ref(value)`` passes one by
reference, and it returns ``Reply(result, refs)`` with the by-reference values after the
call; what the function refuses it answers -2, as to any host program.

fpdrv.Error is raised only when the library cannot make a call at all (a closed session,
a text that is not in code page 852, a number too big for its C parameter, ...); it
carries the library's status and detail. A recording that cannot be written in full is
told once by a fpdrv.RecordingWarning from the call during which that was found; that
call was made and returns its result as any other. What a wire callback raises is raised by the
call it came in, once that call is done.

A session is used by one thread at a time; several sessions may be used side by side.
"""

import ctypes
import ctypes.util
import datetime as _datetime
import enum
import keyword
import os
import textwrap
import warnings
from collections import namedtuple

__all__ = [
    "Status", "Error", "ErrorCode", "PrinterError", "RecordingWarning", "Ref", "Reply", "Session", "Printer", "open_virtual", "open_device",
    "open_replay",
    "describe_error", "function_names", "version", "Control", "Param", "controls",
    "fault_targets", "fault_points", "fault_actions",
]


class Status(enum.IntEnum):
    OK = 0
    INVALID_ARGUMENT = -1
    BAD_SESSION = -2
    BUSY = -3
    UNKNOWN_FUNCTION = -4
    BAD_TEXT = -5
    TEXT_TOO_LONG = -6
    BUFFER_TOO_SMALL = -7
    NOT_SUPPORTED = -8
    NO_MEMORY = -9
    INTERNAL = -10
    DEVICE = -11
    RECORDING = -12
    REPLAY_DIFFERS = -13


class ErrorCode(enum.IntEnum):
    """The driver's error codes, as CFERROR() gives them (fpdrv_error_code in C)."""
    NONE = 0
    FISCAL_HARDWARE = 0x101
    RESOURCES_EXHAUSTED = 0x102
    NOT_INITIALISED = 0x103
    DISPLAY_LINK = 0x201
    PRINTER_LINK = 0x202
    LOW_BATTERY = 0x203
    RESOURCES_RECOVERABLE = 0x204
    NONFISCAL_HARDWARE = 0x205
    NOT_SERVICED = 0x206
    OTHER = 0x301
    BAD_NESTING = 0x302
    OUT_OF_RANGE = 0x303
    BAD_TAX_RATE = 0x304
    ITEM_NOT_SALEABLE = 0x305
    ITEM_NOT_DEFINABLE = 0x306
    CLOCK_CHANGE = 0x307
    RESERVED_308 = 0x308
    SHIFT_OPEN = 0x309
    SHIFT_CLOSED = 0x30A
    RECEIPT_OPEN = 0x30B
    RECEIPT_NOT_OPEN = 0x30C
    SHIFT_LIMIT = 0x30D
    NO_DENOMINATION = 0x30E
    DISK_LINK = 0x30F
    NO_PAPER = 0x310


class Error(Exception):
    """The library could not make a call: status is a Status, detail says why."""

    def __init__(self, status, detail=""):
        self.status = Status(status)
        self.detail = detail
        text = _lib.fpdrv_strerror(int(status)).decode()
        super().__init__(f"{text}: {detail}" if detail and detail != text else text)


class RecordingWarning(UserWarning):
    """The session's recording could not be written in full (a full disk). The call that
    warns was made and its result stands; the warning comes once a session."""


class PrinterError(Exception):
    """In checked mode, a host function returned a negative result.

    function: its name; result: what it returned (-1, -2, ...); code: CFERROR() after it,
    an ErrorCode when it is one; texts: (class text, detail text) of the code, as
    describe_error gives them (empty for 0); detail: what the library said about the call
    (an argument it refused, a device that is gone), or ""."""

    def __init__(self, function, result, code, texts=("", ""), detail=""):
        self.function = function
        self.result = result
        try:
            self.code = ErrorCode(code)
        except ValueError:
            self.code = code
        self.texts = tuple(texts)
        self.detail = detail
        message = f"{function} returned {result}"
        if code:
            name = self.code.name if isinstance(self.code, ErrorCode) else "unknown"
            message += f": error {int(code)} (0x{int(code) & 0xFFFF:X}, {name})"
            if any(self.texts):
                message += f" {self.texts[1]} [{self.texts[0]}]"
        if detail:
            message += f"; {detail}"
        super().__init__(message)


Ref = namedtuple("Ref", "value")
Ref.__doc__ = "A value passed by reference in Session.call."
Reply = namedtuple("Reply", "result refs")
Reply.__doc__ = "What Session.call gives: the result, and the by-reference values after it."

# ---- The C library ---------------------------------------------------------------------

_NIL, _NUMBER, _TEXT, _LOGICAL = 0, 1, 2, 3
_UTF8, _CP852 = 0, 1
_ARG_OUT_NUMBER16, _ARG_OUT_NUMBER32, _ARG_OUT_TEXT, _ARG_INOUT_NUMBER32 = 4, 5, 6, 7


class _Value(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int32), ("by_ref", ctypes.c_int32), ("number", ctypes.c_double),
                ("logical", ctypes.c_int32), ("text", ctypes.c_void_p), ("length", ctypes.c_size_t)]


class _DateTime(ctypes.Structure):
    _fields_ = [("year", ctypes.c_int32), ("month", ctypes.c_int32), ("day", ctypes.c_int32),
                ("hour", ctypes.c_int32), ("minute", ctypes.c_int32)]


class _Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("com_port", ctypes.c_int32),
                ("text_encoding", ctypes.c_int32), ("set_printer_clock", ctypes.c_int32),
                ("printer_clock", _DateTime), ("pc_time_of_day", ctypes.c_int32),
                ("record_path", ctypes.c_char_p)]


_FAULT_MAX_BYTES = 64


class _FaultPlan(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("target", ctypes.c_int32),
                ("command", ctypes.c_int32), ("occurrence", ctypes.c_uint32),
                ("point", ctypes.c_int32), ("reply_byte", ctypes.c_uint32),
                ("action", ctypes.c_int32), ("amount", ctypes.c_uint32),
                ("byte_count", ctypes.c_uint32), ("bytes", ctypes.c_uint8 * _FAULT_MAX_BYTES)]


class _ControlParam(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("name", ctypes.c_char_p), ("what", ctypes.c_char_p),
                ("kind", ctypes.c_int32), ("optional", ctypes.c_int32), ("low", ctypes.c_int64),
                ("high", ctypes.c_int64), ("default_value", ctypes.c_int64),
                ("most", ctypes.c_uint32), ("word_count", ctypes.c_uint32)]


class _FunctionDoc(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("group", ctypes.c_char_p),
                ("summary", ctypes.c_char_p), ("returns", ctypes.c_char_p),
                ("errors", ctypes.c_char_p)]


_WireCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_uint8,
                                 ctypes.c_int64)


def _library_candidates():
    given = os.environ.get("FPDRV_LIBRARY")
    if given:
        yield given
    try:
        from fpdrv import _installed  # written by the install: where the library went
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), _installed.LIBRARY))
    except ImportError:
        pass
    found = ctypes.util.find_library("fpdrv")
    if found:
        yield found
    yield "libfpdrv.so.0"


def _load():
    problems = []
    for candidate in _library_candidates():
        try:
            return ctypes.CDLL(candidate)
        except OSError as error:
            problems.append(str(error))
    raise ImportError("libfpdrv not found (set FPDRV_LIBRARY to its path): " + "; ".join(problems))


_lib = _load()

_S = ctypes.c_void_p  # a session handle
_I = ctypes.c_int
_U32 = ctypes.c_uint32
_U32_MAX = 2**32 - 1
_I32_MIN, _I32_MAX = -2**31, 2**31 - 1
# What an integer parameter of the C interface holds (ctypes would keep the low bits of
# anything bigger, so 2**32 + 5 would be taken as 5).
_INT_RANGES = {_I: (_I32_MIN, _I32_MAX), _U32: (0, _U32_MAX)}
_signatures = {
    "fpdrv_strerror": (ctypes.c_char_p, [_I]),
    "fpdrv_last_detail": (ctypes.c_char_p, [_S]),
    "fpdrv_open_detail": (ctypes.c_char_p, []),
    "fpdrv_version": (ctypes.c_char_p, []),
    "fpdrv_options_init": (None, [ctypes.POINTER(_Options)]),
    "fpdrv_open_virtual": (_I, [ctypes.POINTER(_S), ctypes.POINTER(_Options)]),
    "fpdrv_open_device": (_I, [ctypes.POINTER(_S), ctypes.c_char_p, ctypes.POINTER(_Options)]),
    "fpdrv_open_replay": (_I, [ctypes.POINTER(_S), ctypes.c_char_p, ctypes.POINTER(_Options)]),
    "fpdrv_replay_check": (_I, [_S, _I, ctypes.c_char_p, ctypes.c_size_t]),
    "fpdrv_close": (_I, [_S]),
    "fpdrv_call": (_I, [_S, ctypes.c_char_p, ctypes.POINTER(_Value), ctypes.c_size_t,
                        ctypes.POINTER(_I)]),
    "fpdrv_function_count": (ctypes.c_size_t, []),
    "fpdrv_function_name": (ctypes.c_char_p, [ctypes.c_size_t]),
    "fpdrv_function_arguments": (_I, [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int32),
                                      ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t)]),
    "fpdrv_describe_error": (_I, [_I, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p,
                                  ctypes.c_size_t]),
    "fpdrv_error_code_name": (ctypes.c_char_p, [_I]),
    "fpdrv_function_describe": (_I, [ctypes.c_char_p, ctypes.POINTER(_FunctionDoc)]),
    "fpdrv_function_argument": (_I, [ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.POINTER(ctypes.c_char_p),
                                     ctypes.POINTER(ctypes.c_char_p)]),
    "fpdrv_set_wire_callback": (_I, [_S, _WireCallback, ctypes.c_void_p]),
    "fpdrv_virtual_wait": (_I, [_S, _U32]),
    "fpdrv_virtual_now": (_I, [_S, ctypes.POINTER(ctypes.c_int64)]),
    "fpdrv_virtual_set_pc_time": (_I, [_S, ctypes.c_int32]),
    "fpdrv_printer_force_status": (_I, [_S, _I, _I]),
    "fpdrv_printer_release_status": (_I, [_S, _I]),
    "fpdrv_printer_set_nak": (_I, [_S, _I, _I]),
    "fpdrv_printer_set_silent": (_I, [_S, _I]),
    "fpdrv_printer_set_cts": (_I, [_S, _I]),
    "fpdrv_printer_set_clock": (_I, [_S, ctypes.POINTER(_DateTime)]),
    "fpdrv_printer_set_tax_rates": (_I, [_S, _I, _I, _I, _I]),
    "fpdrv_printer_set_last_transaction": (_I, [_S, _I]),
    "fpdrv_printer_refuse_next_item": (_I, [_S]),
    "fpdrv_printer_set_paper_out": (_I, [_S, _I]),
    "fpdrv_printer_set_drawer_closed": (_I, [_S, _I, _I]),
    "fpdrv_printer_set_display_kind": (_I, [_S, _I]),
    "fpdrv_printer_set_pending_at_startup": (_I, [_S, _I]),
    "fpdrv_printer_set_pending_now": (_I, [_S, _I, _I]),
    "fpdrv_printer_set_job_print_time": (_I, [_S, _I, _U32]),
    "fpdrv_printer_set_print_time": (_I, [_S, _U32]),
    "fpdrv_printer_garble_next": (_I, [_S, _U32]),
    "fpdrv_printer_shorten_next_reply": (_I, [_S, _U32]),
    "fpdrv_printer_set_condition": (_I, [_S, _I, _I]),
    "fpdrv_printer_set_version": (_I, [_S, _I]),
    "fpdrv_printer_take_journal": (_I, [_S, ctypes.POINTER(ctypes.c_void_p),
                                        ctypes.POINTER(ctypes.c_size_t)]),
    "fpdrv_printer_take_roll": (_I, [_S, ctypes.POINTER(ctypes.c_void_p),
                                     ctypes.POINTER(ctypes.c_size_t)]),
    "fpdrv_printer_display_line": (_I, [_S, _I, ctypes.POINTER(ctypes.c_void_p),
                                        ctypes.POINTER(ctypes.c_size_t)]),
    "fpdrv_fault_plan_init": (None, [ctypes.POINTER(_FaultPlan)]),
    "fpdrv_printer_arm_fault": (_I, [_S, ctypes.POINTER(_FaultPlan)]),
    "fpdrv_printer_faults": (_I, [_S, ctypes.POINTER(ctypes.c_void_p),
                                  ctypes.POINTER(ctypes.c_size_t)]),
    "fpdrv_printer_clear_faults": (_I, [_S]),
    "fpdrv_control_count": (ctypes.c_size_t, [_I]),
    "fpdrv_control_name": (ctypes.c_char_p, [_I, ctypes.c_size_t]),
    "fpdrv_control_help": (ctypes.c_char_p, [_I, ctypes.c_size_t]),
    "fpdrv_control_param_count": (ctypes.c_size_t, [_I, ctypes.c_size_t]),
    "fpdrv_control_param_info": (_I, [_I, ctypes.c_size_t, ctypes.c_size_t,
                                      ctypes.POINTER(_ControlParam)]),
    "fpdrv_control_param_word": (ctypes.c_char_p, [_I, ctypes.c_size_t, ctypes.c_size_t,
                                                   ctypes.c_size_t]),
}
for _name, (_restype, _argtypes) in _signatures.items():
    _function = getattr(_lib, _name)
    _function.restype = _restype
    _function.argtypes = _argtypes


def _checked(value, what, low, high):
    """An integer that fits its C field; the library checks the real range."""
    if isinstance(value, bool) or not isinstance(value, int) or not low <= value <= high:
        raise Error(Status.INVALID_ARGUMENT, f"{what} {value!r} is not an integer of its field")
    return value


def _fitting(function, args):
    """The arguments of a call on a session (after its handle), each integer checked to
    fit its C parameter; the library checks the real range."""
    for i, (value, ctype) in enumerate(zip(args, function.argtypes[1:]), 1):
        limits = _INT_RANGES.get(ctype)
        if limits is not None:
            _checked(value, f"argument {i}", *limits)
    return args


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.fpdrv_version().decode()


def function_names():
    """Every host function's name, in the catalogue's order."""
    return [_lib.fpdrv_function_name(i).decode() for i in range(_lib.fpdrv_function_count())]


def _argument_classes(name):
    classes = (ctypes.c_int32 * 17)()
    count = ctypes.c_size_t()
    status = _lib.fpdrv_function_arguments(name.encode("ascii", "replace"), classes, 17,
                                           ctypes.byref(count))
    if status == Status.UNKNOWN_FUNCTION:
        return None
    if status != Status.OK:
        raise Error(status)
    return list(classes[:count.value])


def describe_error(code):
    """The class text and the detail text of an error code (an ErrorCode or its number), as
    CFPARMESSA gives them. Error INVALID_ARGUMENT for a number that is no error code."""
    _checked(code, "error code", _I32_MIN, _I32_MAX)
    class_text = ctypes.create_string_buffer(128)
    detail_text = ctypes.create_string_buffer(128)
    status = _lib.fpdrv_describe_error(int(code), class_text, 128, detail_text, 128)
    if status != Status.OK:
        raise Error(status, f"{int(code)} is not one of the driver's error codes")
    return class_text.value.decode(), detail_text.value.decode()


def _datetime_of(clock):
    if isinstance(clock, _datetime.datetime):
        clock = (clock.year, clock.month, clock.day, clock.hour, clock.minute)
    fields = [name for name, _ in _DateTime._fields_]
    if len(clock) != len(fields):
        raise Error(Status.INVALID_ARGUMENT,
                    f"a date and time is ({', '.join(fields)}), not {tuple(clock)!r}")
    return _DateTime(*(_checked(v, f, _I32_MIN, _I32_MAX) for v, f in zip(clock, fields)))


_TIME_FIELDS = (("hour", 23), ("minute", 59), ("second", 59))


def _seconds_of(time_of_day):
    if isinstance(time_of_day, _datetime.time):
        time_of_day = (time_of_day.hour, time_of_day.minute, time_of_day.second)
    if not isinstance(time_of_day, (tuple, list)) or len(time_of_day) != len(_TIME_FIELDS):
        raise Error(Status.INVALID_ARGUMENT,
                    f"a time of day is (hour, minute, second), not {time_of_day!r}")
    seconds = 0
    for value, (field, highest) in zip(time_of_day, _TIME_FIELDS):
        seconds = seconds * 60 + _checked(value, field, 0, highest)
    return seconds


def _options(port, clock, pc_time, raw_cp852, record=None):
    options = _Options()
    _lib.fpdrv_options_init(ctypes.byref(options))
    if record is not None:
        encoded = os.fsencode(record)
        if not encoded or b"\0" in encoded:
            raise Error(Status.INVALID_ARGUMENT,
                        f"the recording's path {record!r} is empty or holds a NUL character")
        options.record_path = encoded
    options.com_port = _checked(port, "port", _I32_MIN, _I32_MAX)
    options.text_encoding = _CP852 if raw_cp852 else _UTF8
    if clock is not None:
        options.set_printer_clock = 1
        options.printer_clock = _datetime_of(clock)
    options.pc_time_of_day = _seconds_of(pc_time)
    return options


def open_virtual(port=1, clock=None, pc_time=(12, 0, 0), raw_cp852=False, checked=False,
                 record=None):
    """A session on the virtual printer, in virtual time.

    port: the COM port the printer is on (1 to 4); clock: the printer's clock as a
    datetime or (year, month, day, hour, minute), the computer's local time when None;
    pc_time: the PC's time of day, (hour, minute, second) or a datetime.time; raw_cp852:
    texts are bytes in code page 852 instead of str; checked: a host function's negative
    result raises PrinterError (Session.checked); record: a file the line's bursts and
    events are recorded to (Error RECORDING when it cannot be written)."""
    options = _options(port, clock, pc_time, raw_cp852, record)
    handle = _S()
    status = _lib.fpdrv_open_virtual(ctypes.byref(handle), ctypes.byref(options))
    if status != Status.OK:
        raise Error(status, _open_detail())
    return Session(handle.value, raw_cp852, checked)


def _open_detail():
    return _lib.fpdrv_open_detail().decode("utf-8", "replace")


def open_device(path, port=1, pc_time=(12, 0, 0), raw_cp852=False, checked=False, record=None):
    """A session on the printer at a serial device, in real time.

    path: the device ("/dev/ttyUSB0", a name from /dev/serial/by-id/, or the pseudo-
    terminal `fpdrv printer --pty` serves); port, pc_time, raw_cp852 and checked as for
    open_virtual (the printer's clock is the real printer's own). The device is taken for
    this session alone. Raises Error with status DEVICE when it cannot be opened (no such
    device, no permission, busy, not a serial device), its detail naming the path and
    the reason. A device that goes away later (unplugged, its other end closed): calls
    give the driver's link failure (-2, CFERROR() 514) and s.detail() says the device is
    gone; once a device is back at the path, the next call opens it again. The printer's
    controls (s.printer) and virtual time (s.wait, s.now_ns) raise Error NOT_SUPPORTED. record as
    for open_virtual."""
    encoded = os.fsencode(path)
    if not encoded or b"\0" in encoded:
        raise Error(Status.INVALID_ARGUMENT,
                    f"the device path {path!r} is empty or holds a NUL character")
    options = _options(port, None, pc_time, raw_cp852, record)
    handle = _S()
    status = _lib.fpdrv_open_device(ctypes.byref(handle), encoded, ctypes.byref(options))
    if status != Status.OK:
        raise Error(status, _open_detail())
    return Session(handle.value, raw_cp852, checked)


def open_replay(path, port=1, pc_time=None, raw_cp852=False, checked=False, record=None):
    """A session in virtual time whose printer is a recording (made with record=...,
    or `fpdrv run --record`): it answers as the recorded printer did, each answer once the
    driver has sent what it came after. pc_time: the PC's time of day, as recorded when
    None; port, raw_cp852, checked and record as for open_virtual. Raises Error RECORDING when the
    file cannot be read or is not a whole recording (its detail names the line).
    s.check_replay() says whether the driver's bytes still match."""
    options = _options(port, None, pc_time if pc_time is not None else (12, 0, 0), raw_cp852,
                       record)
    handle = _S()
    encoded = os.fsencode(path)
    if not encoded or b"\0" in encoded:
        raise Error(Status.INVALID_ARGUMENT,
                    f"the recording's path {path!r} is empty or holds a NUL character")
    status = _lib.fpdrv_open_replay(ctypes.byref(handle), encoded, ctypes.byref(options))
    if status != Status.OK:
        raise Error(status, _open_detail())
    return Session(handle.value, raw_cp852, checked)


class Session:
    """A driver on a line to a printer. Close it (or use it in a with block).

    Every host function is a method (CFSTART, CFLINETICK, ...; see the module's
    description). checked: when true, a host function's negative result raises
    PrinterError."""

    def __init__(self, handle, raw_cp852, checked=False):
        self._handle = handle
        self._raw = raw_cp852
        self.checked = bool(checked)
        self._wire = None  # the ctypes callback, kept alive while set
        self._wire_error = None  # what the callback raised, until the call returns
        self.printer = Printer(self)

    # -- lifetime
    def close(self):
        if self._handle is not None:
            handle = self._handle
            status = _lib.fpdrv_close(handle)
            if status != Status.BUSY:  # a session inside a call stays open, and usable
                self._handle = None
            self._check(status, handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    # -- replay
    def check_replay(self, at_end=False):
        """On a replay session: None while the driver's bytes match the recording (with
        at_end: and it sent everything the recording expects); raises Error REPLAY_DIFFERS
        with the first difference otherwise, Error NOT_SUPPORTED on another session."""
        text = ctypes.create_string_buffer(512)
        status = _lib.fpdrv_replay_check(self._handle, 1 if at_end else 0, text, 512)
        self._check(status)

    def _check(self, status, handle=None):
        error, self._wire_error = self._wire_error, None
        if error is not None:
            raise error
        if status != Status.OK:
            detail = _lib.fpdrv_last_detail(handle if handle is not None else self._handle)
            raise Error(status, detail.decode("utf-8", "replace") if detail else "")

    # -- values
    def _text_bytes(self, text):
        if self._raw:
            if not isinstance(text, (bytes, bytearray)):
                raise TypeError("a session opened with raw_cp852 takes texts as bytes")
            return bytes(text)
        if isinstance(text, (bytes, bytearray)):
            return bytes(text)
        return text.encode("utf-8", "surrogatepass")

    def _to_c(self, value, slot, keep, number):
        by_ref = isinstance(value, Ref)
        if by_ref:
            value = value.value
        slot.by_ref = 1 if by_ref else 0
        if value is None:
            slot.kind = _NIL
        elif isinstance(value, bool):
            slot.kind, slot.logical = _LOGICAL, int(value)
        elif isinstance(value, (int, float)):
            try:
                slot.kind, slot.number = _NUMBER, float(value)
            except OverflowError:
                raise Error(Status.INVALID_ARGUMENT,
                            f"argument {number}: a number of {len(str(abs(value)))} digits, "
                            "beyond a C double") from None
        elif isinstance(value, (str, bytes, bytearray)):
            data = self._text_bytes(value)
            buffer = ctypes.create_string_buffer(data, len(data) + 1)
            keep.append(buffer)
            slot.kind, slot.text, slot.length = _TEXT, ctypes.addressof(buffer), len(data)
        else:
            raise TypeError(f"{type(value).__name__} is not a host value (number, text, bool, None)")

    def _from_c(self, slot):
        if slot.kind == _NUMBER:
            number = slot.number
            return int(number) if number.is_integer() else number
        if slot.kind == _TEXT:
            data = ctypes.string_at(slot.text, slot.length) if slot.length else b""
            return data if self._raw else data.decode("utf-8")
        if slot.kind == _LOGICAL:
            return bool(slot.logical)
        return None

    # -- host functions
    def call(self, name, *values):
        """The raw call: values as given (Ref(v) by reference). Returns Reply(result, refs)."""
        if "\0" in name:  # the library would see the name up to it
            raise Error(Status.UNKNOWN_FUNCTION, f"no host function named {name!r}")
        args = (_Value * max(len(values), 1))()
        keep = []
        for number, (value, slot) in enumerate(zip(values, args), 1):
            self._to_c(value, slot, keep, number)
        result = _I()
        status = _lib.fpdrv_call(self._handle, name.encode("utf-8", "replace"), args, len(values),
                                 ctypes.byref(result))
        if status == Status.RECORDING:  # the call was made: its result must not be lost
            warnings.warn(RecordingWarning(self.detail()), stacklevel=2)
            status = Status.OK
        self._check(status)
        refs = [self._from_c(args[i]) for i, v in enumerate(values) if isinstance(v, Ref)]
        return Reply(result.value, refs)

    def detail(self):
        """What the library said about the last call: an argument the function refused, a
        device that is gone; "" when there is nothing to say."""
        detail = _lib.fpdrv_last_detail(self._handle)
        return detail.decode("utf-8", "replace") if detail else ""

    def call_function(self, name, *inputs, checked=None):
        """A host function by name with its inputs, as its method takes them; checked
        (None: the session's) raises PrinterError for a negative result."""
        function = _HOST_FUNCTIONS.get(name.upper())
        if function is None:
            raise Error(Status.UNKNOWN_FUNCTION, f"no host function named {name}")
        if len(inputs) != len(function.inputs):
            raise TypeError(f"{function.name}() takes {len(function.inputs)} inputs "
                            f"({', '.join(function.inputs)}), not {len(inputs)}")
        return self._host_call(function, inputs, checked)

    def _host_call(self, function, inputs, checked=None):
        empty_text = b"" if self._raw else ""
        given = iter(inputs)
        values = []
        for c in function.classes:
            if c in (_ARG_OUT_NUMBER16, _ARG_OUT_NUMBER32):
                values.append(Ref(0))
            elif c == _ARG_OUT_TEXT:
                values.append(Ref(empty_text))
            elif c == _ARG_INOUT_NUMBER32:
                values.append(Ref(next(given)))
            else:
                values.append(next(given))
        reply = self.call(function.name, *values)
        if reply.result < 0:
            detail = self.detail()
            if reply.result == -2 and detail.startswith(function.name + "("):
                raise TypeError(detail)  # the function refused an input of the wrong kind
            if self.checked if checked is None else checked:
                raise self._printer_error(function.name, reply.result, detail)
        return (reply.result, *reply.refs) if function.outputs else reply.result

    def _printer_error(self, name, result, detail):
        code = self.call("CFERROR").result
        try:
            texts = describe_error(code) if code else ("", "")
        except Error:
            texts = ("", "")
        return PrinterError(name, result, code, texts, detail)

    def __getattr__(self, name):
        # Host functions in any case, as a host program names them.
        upper = name.upper()
        if upper != name and upper in _HOST_FUNCTIONS:
            return getattr(self, upper)
        raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")

    # -- the line and virtual time
    def on_wire(self, callback):
        """callback(direction, byte, at_ns) for every byte on the line (direction "to" or
        "from" the printer); None removes it. It is called inside the call that moves the
        byte and must not call into this session (that raises Error BUSY). What it raises
        is raised by that call once the library has returned (the call itself has been
        made), and the callback is not called again until then."""
        if callback is None:
            self._check(_lib.fpdrv_set_wire_callback(self._handle, _WireCallback(), None))
            self._wire = None
            return

        def on_byte(_context, direction, byte, at):
            if self._wire_error is not None:
                return
            try:
                callback("to" if direction == 0 else "from", byte, at)
            except BaseException as error:  # ctypes would print it and go on
                self._wire_error = error

        wire = _WireCallback(on_byte)
        self._check(_lib.fpdrv_set_wire_callback(self._handle, wire, None))
        self._wire = wire

    def wait(self, milliseconds):
        """Lets virtual time pass."""
        wait = _lib.fpdrv_virtual_wait
        self._check(wait(self._handle, *_fitting(wait, (milliseconds,))))

    def now_ns(self):
        """Virtual nanoseconds since the session opened."""
        now = ctypes.c_int64()
        self._check(_lib.fpdrv_virtual_now(self._handle, ctypes.byref(now)))
        return now.value

    def set_pc_time(self, time_of_day):
        """The PC's time of day: (hour, minute, second) or a datetime.time."""
        self._check(_lib.fpdrv_virtual_set_pc_time(self._handle, _seconds_of(time_of_day)))


# ---- The host functions as methods, from the library's catalogue

_OUTPUTS = (_ARG_OUT_NUMBER16, _ARG_OUT_NUMBER32, _ARG_OUT_TEXT, _ARG_INOUT_NUMBER32)
_HostFunction = namedtuple("_HostFunction", "name classes inputs outputs")


def _identifier(name, taken):
    """A parameter name from a documented argument name ("plu", "rate letter")."""
    text = "".join(c if c.isalnum() else "_" for c in name.strip().lower()).strip("_") or "arg"
    if text[0].isdigit() or keyword.iskeyword(text) or text in ("self", "checked"):
        text += "_"
    candidate, number = text, 2
    while candidate in taken:
        candidate, number = f"{text}{number}", number + 1
    taken.add(candidate)
    return candidate


def _function_text(doc, arguments, outputs):
    def paragraph(text, indent=""):
        return textwrap.fill(text, 88, subsequent_indent=indent)

    lines = [paragraph(doc.summary.decode())]
    if outputs:
        lines += ["", f"Gives ({', '.join(('result',) + outputs)}): its result, then its outputs."]
    if arguments:
        lines.append("")
        for argument_name, meaning, output in arguments:
            text = f"{argument_name}: {meaning}" + (" (an output)" if output else "")
            lines.append(paragraph(text, "    "))
    lines += ["", paragraph("Returns: " + doc.returns.decode(), "    "),
              paragraph("Errors (CFERROR() afterwards): " + doc.errors.decode(), "    "),
              "Group: " + doc.group.decode()]
    return "\n".join(lines)


def _host_functions():
    functions = {}
    for name in function_names():
        encoded = name.encode("ascii")
        classes = _argument_classes(name)
        doc = _FunctionDoc()
        doc.size = ctypes.sizeof(_FunctionDoc)
        status = _lib.fpdrv_function_describe(encoded, ctypes.byref(doc))
        if status != Status.OK:
            raise Error(status, f"the documentation of {name}")
        taken, inputs, outputs, arguments = set(), [], [], []
        for index, cls in enumerate(classes):
            argument_name, meaning = ctypes.c_char_p(), ctypes.c_char_p()
            status = _lib.fpdrv_function_argument(encoded, index, ctypes.byref(argument_name),
                                                  ctypes.byref(meaning))
            if status != Status.OK:
                raise Error(status, f"argument {index + 1} of {name}")
            parameter = _identifier(argument_name.value.decode() or f"arg{index + 1}", taken)
            if cls not in _OUTPUTS[:3]:
                inputs.append(parameter)
            if cls in _OUTPUTS:
                outputs.append(parameter)
            arguments.append((parameter, meaning.value.decode(), cls in _OUTPUTS))
        function = _HostFunction(name, tuple(classes), tuple(inputs), tuple(outputs))
        functions[name] = function
        # A real method, so that help(), inspect.signature() and a wrong count behave as
        # for any Python function.
        parameters = ", ".join(inputs)
        namespace = {"_function": function}
        exec(f"def {name}(self{', ' if inputs else ''}{parameters}):\n"
             f"    return self._host_call(_function, ({parameters}{',' if inputs else ''}))\n",
             namespace)
        method = namespace[name]
        method.__qualname__ = f"Session.{name}"
        method.__module__ = __name__
        method.__doc__ = _function_text(doc, arguments, function.outputs)
        setattr(Session, name, method)
    return functions


_HOST_FUNCTIONS = _host_functions()


# ---- The printer's controls, as the library lists them

_LIST_CONTROLS, _LIST_FAULT_TARGETS, _LIST_FAULT_POINTS, _LIST_FAULT_ACTIONS = 0, 1, 2, 3
_PARAM_NUMBER, _PARAM_WORD, _PARAM_COMMAND, _PARAM_BYTE = 0, 1, 2, 3

Control = namedtuple("Control", "name help params")
Control.__doc__ = "A control of the virtual printer, or a fault plan's word, with its parameters."
Param = namedtuple("Param", "name what kind optional low high default most words")
Param.__doc__ = ("A parameter: kind is the C interface's fpdrv_param_kind; low and high its "
                 "range; default what an optional one left out means; most how many values it "
                 "takes in a row; words the words it takes, numbered as the library takes them.")


def _listed(which):
    entries = []
    for index in range(_lib.fpdrv_control_count(which)):
        params = []
        for number in range(_lib.fpdrv_control_param_count(which, index)):
            info = _ControlParam()
            info.size = ctypes.sizeof(_ControlParam)
            status = _lib.fpdrv_control_param_info(which, index, number, ctypes.byref(info))
            if status != Status.OK:
                raise Error(status, "the library's list of controls")
            words = tuple(_lib.fpdrv_control_param_word(which, index, number, w).decode()
                          for w in range(info.word_count))
            params.append(Param(info.name.decode(), info.what.decode(), info.kind,
                                bool(info.optional), info.low, info.high, info.default_value,
                                info.most, words))
        entries.append(Control(_lib.fpdrv_control_name(which, index).decode(),
                               _lib.fpdrv_control_help(which, index).decode(), tuple(params)))
    return tuple(entries)


_CONTROLS = _listed(_LIST_CONTROLS)
_TARGETS = _listed(_LIST_FAULT_TARGETS)
_POINTS = _listed(_LIST_FAULT_POINTS)
_ACTIONS = _listed(_LIST_FAULT_ACTIONS)


def controls():
    """The virtual printer's controls (Control tuples), as the console's .printer names them."""
    return list(_CONTROLS)


def fault_targets():
    """What a fault plan's command may be, by its number in the C interface."""
    return list(_TARGETS)


def fault_points():
    """The points where a fault plan fires, by their numbers in the C interface."""
    return list(_POINTS)


def fault_actions():
    """What a fault plan does, by their numbers in the C interface, with their arguments."""
    return list(_ACTIONS)


def _words_of(control_name, param=0):
    return list(next(c for c in _CONTROLS if c.name == control_name).params[param].words)


_CONDITIONS = _words_of("condition")
_JOBS = _words_of("job-print-time")
_PENDING = _words_of("pending")
_FAULT_POINTS = [point.name for point in _POINTS]
_FAULT_ACTIONS = {action.name: (number, action.params) for number, action in enumerate(_ACTIONS)}


def _index_of(name, names, what):
    """The number of a name of the C interface's list, or Error saying which names there are."""
    if name not in names:
        raise Error(Status.INVALID_ARGUMENT, f"unknown {what} {name!r} ({', '.join(names)})")
    return names.index(name)


def _byte_value(value):
    """A byte as a number or a one-character text ("*")."""
    return ord(value) if isinstance(value, str) and len(value) == 1 else value



def _fault_plan(command, point, action, args, occurrence, reply_byte):
    plan = _FaultPlan()
    _lib.fpdrv_fault_plan_init(ctypes.byref(plan))
    named = [i for i, target in enumerate(_TARGETS) if not target.params and target.name == command]
    if named:
        plan.target = named[0]
    else:  # the target that takes a command byte
        plan.target = next(i for i, target in enumerate(_TARGETS) if target.params)
        plan.command = _checked(_byte_value(command), "command", _I32_MIN, _I32_MAX)
    plan.occurrence = _checked(occurrence, "occurrence", 0, _U32_MAX)
    if not isinstance(point, str) or point.replace("_", "-") not in _FAULT_POINTS:
        raise Error(Status.INVALID_ARGUMENT,
                    f"unknown point {point!r} ({', '.join(_FAULT_POINTS)})")
    plan.point = _FAULT_POINTS.index(point.replace("_", "-"))
    plan.reply_byte = _checked(reply_byte, "reply_byte", 0, _U32_MAX)
    named = _FAULT_ACTIONS.get(action.replace("_", "-")) if isinstance(action, str) else None
    if named is None:
        raise Error(Status.INVALID_ARGUMENT,
                    f"unknown action {action!r} ({', '.join(_FAULT_ACTIONS)})")
    plan.action, params = named
    least = sum(1 for param in params if not param.optional)
    most = sum(param.most for param in params)
    if not least <= len(args) <= most:
        raise Error(Status.INVALID_ARGUMENT,
                    f"{action} takes {least} to {most} arguments, not {len(args)}")
    # Numbers are the amount, byte values the bytes; one left out is its default.
    given = list(args)
    values = []
    for param in params:
        taken, given = given[:param.most], given[param.most:]
        if not taken:
            taken = [param.default]
        if param.kind == _PARAM_BYTE:
            values += taken
        else:
            plan.amount = _checked(taken[0], "amount", 0, _U32_MAX)
    for i, value in enumerate(values):
        plan.bytes[i] = _checked(_byte_value(value), "byte", 0, 255)
    plan.byte_count = len(values)
    return plan


def _pending(what):
    return _index_of(what, _PENDING, "pending condition")


class Printer:
    """The virtual printer's faults and settings, and what it printed, for tests."""

    def __init__(self, session):
        self._session = session

    def _do(self, function, *args):
        self._session._check(function(self._session._handle, *_fitting(function, args)))

    def _text(self, function, *args):
        text, length = ctypes.c_void_p(), ctypes.c_size_t()
        self._do(function, *args, ctypes.byref(text), ctypes.byref(length))
        data = ctypes.string_at(text.value, length.value) if length.value else b""
        return data if self._session._raw else data.decode("utf-8")

    def force_status(self, byte_number, value):
        """Status byte 0 to 3 is value in every answer."""
        self._do(_lib.fpdrv_printer_force_status, byte_number, value)

    def release_status(self, byte_number):
        self._do(_lib.fpdrv_printer_release_status, byte_number)

    def set_nak(self, command, refuse=True):
        """Answers NAK to a command byte (a number, or a one-character text such as "*")."""
        if isinstance(command, str):
            command = ord(command)
        self._do(_lib.fpdrv_printer_set_nak, command, int(refuse))

    def set_silent(self, silent=True):
        self._do(_lib.fpdrv_printer_set_silent, int(silent))

    def set_cts(self, high):
        self._do(_lib.fpdrv_printer_set_cts, int(high))

    def set_clock(self, clock):
        """A datetime or (year, month, day, hour, minute)."""
        self._do(_lib.fpdrv_printer_set_clock, ctypes.byref(_datetime_of(clock)))

    def set_tax_rates(self, a, b, c, d):
        """Whole percent; 255 marks a rate not in use."""
        self._do(_lib.fpdrv_printer_set_tax_rates, a, b, c, d)

    def set_last_transaction(self, number):
        self._do(_lib.fpdrv_printer_set_last_transaction, number)

    def refuse_next_item(self):
        self._do(_lib.fpdrv_printer_refuse_next_item)

    def set_paper_out(self, out=True):
        self._do(_lib.fpdrv_printer_set_paper_out, int(out))

    def set_drawer_closed(self, drawer, closed):
        self._do(_lib.fpdrv_printer_set_drawer_closed, drawer, int(closed))

    def set_display_kind(self, kind):
        """1 (9 positions), 2 (9+), 3 (2x20)."""
        self._do(_lib.fpdrv_printer_set_display_kind, kind)

    def set_pending_at_startup(self, what):
        """"transaction" or "shift", reported from the next start-up on."""
        self._do(_lib.fpdrv_printer_set_pending_at_startup, _pending(what))

    def set_pending_now(self, what, on=True):
        self._do(_lib.fpdrv_printer_set_pending_now, _pending(what), int(on))

    def set_print_time(self, milliseconds, job=None):
        """How long printing keeps it busy: one job ("reset", "receipt", "report", "slip",
        "goods_batch"), or all but the reset when job is None."""
        if job is None:
            self._do(_lib.fpdrv_printer_set_print_time, milliseconds)
        else:
            job_number = _index_of(job, _JOBS, "print job")
            self._do(_lib.fpdrv_printer_set_job_print_time, job_number, milliseconds)

    def garble_next(self, byte_count):
        self._do(_lib.fpdrv_printer_garble_next, byte_count)

    def shorten_next_reply(self, missing):
        self._do(_lib.fpdrv_printer_shorten_next_reply, missing)

    def set_condition(self, condition, on=True):
        """A condition behind a status bit, by name (e.g. "low_battery") or number."""
        if isinstance(condition, str):
            condition = _index_of(condition, _CONDITIONS, "condition")
        self._do(_lib.fpdrv_printer_set_condition, condition, int(on))

    def set_version(self, version):
        self._do(_lib.fpdrv_printer_set_version, version)

    def take_journal(self):
        """The commands the printer decoded since the last take, one a line."""
        return self._text(_lib.fpdrv_printer_take_journal)

    def take_roll(self):
        """What the printer printed since the last take."""
        return self._text(_lib.fpdrv_printer_take_roll)

    def arm_fault(self, command, point, action, *args, occurrence=1, reply_byte=0):
        """Arms a fault plan: it fires once, inside the call that sends the command.

        command: a command byte (0x24 or "$") or a word of fault_targets(); occurrence:
        which matching command counts (1, the next one); point: a word of fault_points()
        (one that takes J fires after reply_byte reply bytes); action and its arguments: a
        word of fault_actions() with the parameters it lists.

            s.printer.arm_fault("$", "before-ack", "drop")   # the close loses its ACK
            s.printer.arm_fault("*", "after-ack", "silent", 500, occurrence=2)

        A plan the printer cannot carry out raises Error INVALID_ARGUMENT saying why."""
        plan = _fault_plan(command, point, action, args, occurrence, reply_byte)
        self._do(_lib.fpdrv_printer_arm_fault, ctypes.byref(plan))

    def faults(self):
        """The armed plans, in the order armed: ["at '$'#1 before-ack drop (seen 0)", ...]."""
        text = self._text(_lib.fpdrv_printer_faults)
        if isinstance(text, bytes):
            text = text.decode("cp852")
        return text.splitlines()

    def clear_faults(self):
        """Disarms every injected fault: plans, NAKs, forced status, silence, CTS low, ...;
        paper, drawers, clock, rates and print times stay as they are."""
        self._do(_lib.fpdrv_printer_clear_faults)

    def display(self):
        """The customer display's two lines."""
        return (self._text(_lib.fpdrv_printer_display_line, 1),
                self._text(_lib.fpdrv_printer_display_line, 2))
