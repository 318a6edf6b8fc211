#!/usr/bin/env python3
"""Writes the binary seeds of fuzz_printer and fuzz_host_calls into fuzz/corpus/.

The seeds are committed; run this again only to change them:
    python3 fuzz/make_seeds.py
The input formats are described at the top of fuzz_printer.cpp and fuzz_host_calls.cpp.
Function numbers follow the catalogue's order, read from driver/host/catalogue.cpp.
"""
import pathlib
import re
import struct

FUZZ = pathlib.Path(__file__).resolve().parent
ROOT = FUZZ.parent
ESC = 0x1B

# --- fuzz_printer -------------------------------------------------------------------

WAIT, FAULT, FRAMING, LITERAL = 0xFE, 0xFD, 0xFC, 0xFB


def wire(data):
    """Bytes sent to the printer, the harness's own control bytes escaped."""
    out = bytearray()
    for b in data:
        if b >= LITERAL:
            out.append(LITERAL)
        out.append(b)
    return bytes(out)


def cmd(code, args=b""):
    return wire(bytes([ESC, code]) + args)


def wait_ms(ms):
    """A wait of about ms milliseconds, in units of 25 ms (or 1 ms below 64 ms)."""
    if ms < 64:
        return bytes([WAIT, 0x40 | ms])
    out = bytearray()
    while ms > 0:
        units = min(63, max(1, ms // 25))
        out += bytes([WAIT, 0x80 | units])
        ms -= units * 25
    return bytes(out)


def fault(what, *args):
    return bytes([FAULT, what, *args])


def le32(v):
    return struct.pack("<i", v)


def line_record(kind, name, quantity, decimals, unit, price, rate, value):
    return (bytes([ord(kind)]) + name.ljust(28).encode("cp852")[:28] + b"0" + le32(quantity) +
            bytes([decimals]) + unit.ljust(4).encode("cp852")[:4] + le32(price) +
            bytes([ESC, rate]) + le32(value))


def goods_record(rate, name):
    return bytes([rate]) + name.ljust(28).encode("cp852")[:28]


def printer_seeds():
    seeds = {}
    seeds["status.bin"] = (
        cmd(ord("[")) + wait_ms(5) + cmd(ord("T")) + wait_ms(5) + cmd(ord("U")) + wait_ms(5) +
        cmd(ord("V")) + wait_ms(5) + cmd(ord("5")) + wait_ms(20) + cmd(ord("f")) + wait_ms(5) +
        cmd(ord("p")) + wait_ms(10) + cmd(ord("C"), b"0107") + wait_ms(5) +
        cmd(ord("6"), bytes([1, 0, 5])) + wait_ms(5) + cmd(ord("6"), bytes([0, 5, 9])) +
        cmd(ord("t"), b"1") + cmd(ord("F"), b"\x03") + cmd(0x99) + wait_ms(5))
    seeds["receipt.bin"] = (
        cmd(ord("*")) + wait_ms(300) + cmd(0x21) + wait_ms(5) +
        cmd(0x06, line_record(" ", "MLEKO 3,2% 1L", 2, 0, "SZT", 349, 2, 698)) + wait_ms(5) +
        cmd(0x06, line_record(" ", "SER \u017b\u00d3\u0141TY", 455, 3, "KG", 3290, 2, 1497)) +
        cmd(0x06, line_record("-", "MLEKO 3,2% 1L", 1, 0, "SZT", 349, 2, 349)) +
        cmd(0x06, line_record(" ", "WODA", 1, 0, "SZT", 199, 4, 199)) + wait_ms(5) +
        cmd(ESC, bytes([10])) + cmd(0x07, le32(1846)) + wait_ms(5) +
        cmd(0x09, b"0    50,00\n") + cmd(0x09, b"1    31,54\n") + cmd(0x09, b"<00042\n") +
        cmd(ord("$")) + wait_ms(1600) +
        cmd(0x20, le32(77)) + wait_ms(5) +
        cmd(0x06, line_record(" ", "CHLEB", 1000, 3, "SZT", 450, 1, 450)) +
        cmd(0x07) + wait_ms(60) + cmd(ord("#")) + wait_ms(5) + cmd(ord("$")) + wait_ms(5))
    seeds["display.bin"] = (
        cmd(ord("R"), b"\x12\x0bMLEKO      3,98\x0c  RAZEM   123.456,00") + cmd(ord("S")) +
        wait_ms(5) + cmd(ord("R"), b"\x0d\x0a" + b"X" * 30 + b"\x0e") + cmd(ord("S")) +
        fault(17, 0) + cmd(ord("R"), b"1.2.3,45..6\x0b1") + cmd(ord("S")) +
        fault(17, 1) + cmd(ord("R"), b"\x0b2\x0b0123456789012\x0d9") + cmd(ord("S")) +
        cmd(ord("R"), b"unterminated") + cmd(ord("[")) + wait_ms(600))
    seeds["documents.bin"] = (
        cmd(ord("s"), b"20" b"101\n" b"20Jan Nowak\n" b"30Zasilenie\n" b"40100,00\n") +
        cmd(ord("Q")) + wait_ms(2100) +
        cmd(ord("s"), b"40" b"71Kowalski\n" b"81Zam 7\n" b"011 Chleb 2 szt\n") + cmd(ord("Q")) +
        cmd(ord("s"), b"99\n") + cmd(ord("Q")) + wait_ms(100) +
        cmd(ord("?")) + wait_ms(5) + wire(goods_record(1, "MLEKO")) + wire(goods_record(2, "WODA")) +
        wire(goods_record(5, "Skasowany")) + cmd(ord("Q")) + wait_ms(1100) +
        cmd(ord("&")) + wait_ms(3100) + cmd(0x22) + wait_ms(3100) +
        cmd(ord("("), bytes([2, 5, 0, 1, 0, 1, 2, 5, 0, 1, 3, 1])) + wait_ms(3100) +
        cmd(ord(")"), bytes([2, 5, 1, 3, 0, 1, 2, 5, 0, 1, 3, 1])) + wait_ms(100) +
        cmd(ord("%")) + wait_ms(3100) + cmd(ord("W")) + cmd(ord("X")) + cmd(ord("Y")) +
        cmd(ord("V")) + wait_ms(5))
    seeds["faults.bin"] = (
        fault(7, 1) + cmd(0x21) + cmd(ord("&")) + fault(7, 0) + wait_ms(5) +
        fault(2, ord("*")) + cmd(ord("*")) + fault(3, ord("*")) + cmd(ord("*")) + wait_ms(250) +
        fault(0, 2, 0x41) + cmd(ord("U")) + fault(1, 2) + wait_ms(5) +
        fault(13, 3) + cmd(ord("5")) + wait_ms(20) + fault(14, 4) + cmd(ord("5")) + wait_ms(20) +
        cmd(0x21) + fault(6) + cmd(0x06, line_record(" ", "CHLEB", 1, 0, "SZT", 450, 1, 450)) +
        wire(bytes([ESC, 0x06, ord(" ")]) + b"HALF A RECORD") + wait_ms(600) +
        wire(bytes([ESC, 0x06])) + bytes([FRAMING]) + wire(b"x" * 10) + bytes([FRAMING]) +
        wait_ms(600) + cmd(0x09, b"0 no line feed") + cmd(ord("$")) + wait_ms(5) +
        fault(4, 1) + cmd(ord("[")) + fault(4, 0) + fault(5, 0) + fault(5, 1) +
        fault(9, 0) + fault(9, 1) + cmd(ord("*")) + wait_ms(300) + cmd(ord("T")) +
        cmd(ord("#")) + cmd(ord("%")) + wait_ms(3100) +
        fault(18, 99, 12, 31, 23, 59) + cmd(ord("6"), bytes([1, 5, 9])) + cmd(ord("5")) +
        fault(15, 255, 8, 255, 0) + cmd(ord("p")) + fault(16, 0xFF, 0xFF) + cmd(ord("f")) +
        fault(21, 1) + cmd(ord("[")) + wait_ms(20) + fault(21, 0) + cmd(ord("[")) + wait_ms(20) +
        fault(19, 0x80 | 8) + fault(20, 15) + cmd(ord("U")) + cmd(ord("[")) + wait_ms(5))
    # Fault plans (fault 22: target, command, occurrence, point, reply byte, action,
    # amount, bytes), then everything cleared (fault 23).
    def plan(target, command, occurrence, point, reply_byte, action, amount, *values):
        return fault(22, target, command, occurrence, point, reply_byte, action, amount, *values)
    seeds["plans.bin"] = (
        plan(0, ord("["), 1, 0, 0, 1, 0, 0) + cmd(ord("[")) + wait_ms(5) + cmd(ord("[")) +
        wait_ms(5) + plan(0, ord("5"), 0, 2, 3, 0, 0, 0) + cmd(ord("5")) + wait_ms(20) +
        plan(0, ord("*"), 0, 3, 0, 9, 5, 0) + cmd(ord("*")) + wait_ms(700) +
        plan(1, 0, 0, 1, 0, 8, 20, 0x55) + cmd(0x21) + wait_ms(100) +
        plan(3, ord("T"), 0, 0, 0, 7, 0, 6, 0x15, 0x06, 0x07) + cmd(ord("T")) + wait_ms(5) +
        plan(2, 0, 0, 3, 0, 2, 3, 0) + cmd(0x06, line_record(" ", "CHLEB", 1, 0, "SZT", 450, 1, 450)) +
        wait_ms(5) + fault(23, 0) + cmd(ord("#")) + wait_ms(5))
    return seeds


# --- fuzz_host_calls ----------------------------------------------------------------

def catalogue():
    text = (ROOT / "driver/host/catalogue.cpp").read_text()
    body = text[text.index("kCatalogue"):]
    return re.findall(r'\{"(CF[A-Z]+)"', body)


FUNCTIONS = catalogue()
SHAPED, SPOIL, INPUTS_BY_REF = 0x80, 0x40, 0x20


def num(v):
    if -16 <= v < 0x80 - 16:
        return bytes([v + 16])
    if -32768 <= v <= 32767:
        return bytes([0x80]) + struct.pack("<h", v)
    return bytes([0xC0]) + struct.pack("<i", v)


def txt(s):
    data = s.encode("cp852") if isinstance(s, str) else s
    if len(data) < 0xFF:
        return bytes([len(data)]) + data
    assert len(data) <= 300
    return bytes([0xFF, len(data) - 255]) + data


def call(name, *values, shape=SHAPED):
    """A call with the function's own argument classes; values in argument order (an
    output takes its initial value too)."""
    out = bytearray([FUNCTIONS.index(name), shape])
    for v in values:
        out += num(v) if isinstance(v, int) else txt(v)
    return bytes(out)


RAW_KINDS = {"nil": 0, "num": 1, "txt": 2, "refnum": 3, "reftxt": 4, "refnil": 5, "odd": 7}


def raw(name, *args):
    """A call with arguments of any kind: (kind, value) pairs."""
    out = bytearray([FUNCTIONS.index(name), len(args)])
    for kind, value in args:
        out.append(RAW_KINDS[kind])
        if kind == "odd":  # a number and a text: both kind bits and one more
            out += num(value[0]) + txt(value[1])
        elif kind in ("num", "refnum"):
            out += num(value)
        elif kind in ("txt", "reftxt"):
            out += txt(value)
    return bytes(out)


def event(number, p, *more):
    return bytes([0xF0 | number, p, *more])


PORT1_START = 0x04


def host_call_seeds():
    seeds = {}
    seeds["session.bin"] = bytes([PORT1_START]) + b"".join([
        call("CFGETTIME", 0, 0), call("CFGETDATE", 0, 0, 0), call("CFGETVERSI", 0, 0),
        call("CFGETLASTT", 0), call("CFGETTAX", 0, 0, 0, 0), call("CFPARLIBVE", 0, 0, ""),
        call("CFDEFTIME", 12, 30), call("CFDEFPOS", 1, 12, "Zofia \u017b\u00f3\u0142kiewska"),
        call("CFPARDISPL", 0, "", 0, 0, "", 0, 0), call("CFDSPITEM", "MLEKO", 0, 2000, 398),
        call("CFDSPTEXT", "Dzi\u0119kujemy", "Zapraszamy ponownie!"),
        call("CFSTATUSA", 0), call("CFSTATUSF", 0), call("CFERROR"),
        call("CFPARMESSA", 0x303, "", ""), call("CFSTART", "", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0,
                                                0, 0, 0, ""),
    ])
    seeds["receipt.bin"] = bytes([PORT1_START]) + b"".join([
        call("CFBEGINTIC", 0),
        call("CFLINETICK", 101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1),
        call("CFLINETICK", 102, "Ser \u017c\u00f3\u0142ty", "B", "kg", 3290, 455, -1),
        call("CFLINETICK", 103, "Sok", "A", "szt", 599, 1000, 599),
        call("CFSTORNOLI", 103, "Sok", "A", "szt", 599, 1000, 599),
        call("CFLINETICK", 104, "Woda", "a", "szt", 199, 1234567, -1),
        call("CFDSPTOTAL", "RAZEM", 4339),
        call("CFENDTICKE", 10, 0, 42, 5000), call("CFERROR"),
        call("CFENDTICKE", 0, 0, 42, 3000), call("CFERROR"),
        call("CFBEGINTIC", 7), call("CFLINETICK", 1, "Chleb", "E", "szt", 450, 1000, -1),
        call("CFCANCELTI"), call("CFGETLASTT", 0),
    ])
    seeds["faults.bin"] = bytes([PORT1_START | 1]) + b"".join([
        event(0, 1), call("CFGETTIME", 0, 0), event(0, 0), call("CFERROR"),
        event(1, ord("5")), call("CFGETTIME", 0, 0), event(2, ord("5")),
        event(3, 1), call("CFBEGINTIC", 0), event(3, 0), call("CFBEGINTIC", 0),
        event(5, 0), call("CFLINETICK", 1, "Chleb", "A", "szt", 450, 1000, -1),
        event(6, 2), call("CFLINETICK", 2, "Bu\u0142ka", "A", "szt", 60, 3000, -1),
        event(7, 3), call("CFGETDATE", 0, 0, 0), event(4, 0), call("CFENDTICKE", 0, 0, 1, 0),
        event(4, 1), event(8, 2, 0x41), call("CFSTATUSC", 0), event(8, 4 | 2),
        event(11, 1), event(12, 20), call("CFSHIFTEND"), event(9, 200),
        event(13, 0), call("CFDSPTEXT", "123456789012", "x"), event(14, 0x80 | 9),
        event(15, 23, 8, 255, 0), call("CFSTART", "", 0, 2, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0,
                                       ""),
        call("CFPARPRSTA"), call("CFPRSTATE"),
    ])
    # Fault plans through the C interface (event 5 with p & 0x80): target p % 4, then
    # command, occurrence, point, reply byte, action, amount / 50, byte count, bytes.
    def plan(target, command, occurrence, point, reply_byte, action, amount, *values):
        return event(5, 0x80 | target, command, occurrence, point, reply_byte, action, amount,
                     len(values), *values)
    seeds["plans.bin"] = bytes([PORT1_START]) + b"".join([
        call("CFBEGINTIC", 0), call("CFLINETICK", 1, "Chleb", "A", "szt", 450, 1000, -1),
        plan(0, ord("$"), 1, 0, 0, 0, 0), call("CFENDTICKE", 0, 0, 5, 450), call("CFERROR"),
        plan(1, 0, 2, 2, 1, 7, 0, 0x15, 0x06), call("CFGETTIME", 0, 0), call("CFGETTIME", 0, 0),
        plan(3, 0, 1, 0, 0, 0, 0), plan(0, 0, 0, 0, 0, 0, 0), plan(0, 0, 1, 4, 0, 11, 0),
        plan(0, ord("*"), 1, 1, 0, 1, 0), plan(2, 0, 1, 3, 0, 2, 4), call("CFERROR"),
    ])
    long_text = "Bardzo d\u0142uga nazwa towaru " * 10
    seeds["raw.bin"] = bytes([0x00]) + b"".join([
        raw("CFGETTIME", ("num", 0)), raw("CFGETTIME", ("num", 0), ("refnum", 0)),
        raw("CFGETTIME", ("reftxt", ""), ("reftxt", "")), raw("CFGETTIME", ("refnil", 0), ("refnum", 0)),
        raw("CFPARMESSA", ("refnum", 0x202), ("reftxt", ""), ("reftxt", "")),
        raw("CFPARMESSA", ("num", 0x202), ("refnum", 0), ("reftxt", "")),
        raw("CFERROR", ("num", 1), ("txt", "x"), ("nil", 0)),
        raw("CFSHIFTEND", ("num", 1)),
        raw("CFDEFPOS", ("num", 1), ("num", 2), ("txt", long_text[:300])),
        raw("CFRESS", ("num", 1), ("txt", "a"), ("txt", "")),
        raw("CFRESS", ("num", 1), ("txt", "a"), ("odd", (5, "C"))),
        raw("CFSTART", *([("txt", "x" * 300)] + [("num", 1)] * 15)),
        raw("CFRESL", *([("num", 0)] * 17)), raw("CFRESL", *([("num", 0)] * 20)),
        call("CFGETTIME", 0, 0, shape=SHAPED | SPOIL) + bytes([1, RAW_KINDS["txt"], 0]),
        call("CFPARMESSA", 771, "", "", shape=SHAPED | INPUTS_BY_REF),
        call("CFSTART", long_text[:300], 0, 1, 0, 0, long_text[:255], "", 0, 0, 0, 0, 0, 0, 0, 0,
             long_text[:254]),
        call("CFDEFPOS", 99, 99, long_text[:256]), call("CFDSPTEXT", long_text[:300], long_text[:255]),
        call("CFLINETICK", 1, long_text[:300], "BB", long_text[:300], 2147483647, 2147483647, -1),
        call("CFBEGINTIC", -2147483648),
        call("CFENDTICKE", -32768, 0, -2147483648, 2147483647),
    ])
    seeds["documents.bin"] = bytes([PORT1_START | 8]) + b"".join([
        call("CFPARPRSTA"), call("CFPRSTATE"), call("CFPARPRREP"), call("CFPRREPORT"),
        call("CFPRDETAIL", 2025, 1, 1, 2025, 1, 31), call("CFPRGLOBAL", 2024, 12, 1, 2024, 12, 31),
        call("CFPRDETAIL", 2025, 13, 1, 2025, 1, 1),
        call("CFPARPAYIN"), call("CFPRPAYIN", "1", "Jan Nowak", "Zasilenie", "100,00"),
        call("CFPARPAYOU"), call("CFPRPAYOUT", "2", "Bank", "Odprowadzenie", "50,00"),
        call("CFBEGINPLU", 1, 3), call("CFDEFPLU", 1, "MLEKO 3,2%", "B"), call("CFDEFPLU", 2, "", "A"),
        call("CFDEFPLU", 3, "Woda", "Z"), call("CFENDPLU"),
        call("CFPARORDER"), call("CFBEGINORD", "Kowalski", "Zam\u00f3wienie 7"),
        call("CFLINEORD", 1, "x", "Chleb", "2 szt", ""), call("CFENDORDER"),
        call("CFPARRETUR"), call("CFBEGINRET", "Nowak", "", "", "Zwrot 3"),
        call("CFLINERET", 1, "x", "Mleko", "1 szt", ""), call("CFABORTDOC"), call("CFENDRETUR"),
        call("CFPARDRAWE", 1, "", 0), call("CFDEFDRAWE", 1, 1), call("CFDRAWEROP", 1),
        event(10, 1), call("CFDRAWERIS", 2, 0), call("CFDRAWEROP", 4),
        call("CFSHIFTEND"), call("CFBEGINSHI", "x"), call("CFDEFFOOTE", "Stopka"),
        call("CFRESN", 5), call("CFPARPLU", 0, 0, ""), call("CFDEFDISPL", 1, 1),
    ])
    return seeds


def write(folder, seeds):
    path = FUZZ / "corpus" / folder
    path.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (path / name).write_bytes(data)


if __name__ == "__main__":
    write("fuzz_printer", printer_seeds())
    write("fuzz_host_calls", host_call_seeds())
