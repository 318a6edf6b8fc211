"""Bad requests to the page's server get a clear 4xx and change nothing; a good control
changes the printer; nothing is offered to other origins."""
import json
import os

from web import Printer, TempDir, fail, post_control, request, state


def comparable(snapshot):
    snapshot = dict(snapshot)
    snapshot.pop("clock")  # the printer's clock runs on
    return snapshot


def main():
    with TempDir() as tmp:
        printer = Printer(os.path.join(tmp, "fp600"))
        try:
            before = comparable(state(printer))
            json_type = {"Content-Type": "application/json"}
            bad = [
                # (what, method, path, body, headers, expected status, text in the error)
                ("unknown path", "GET", "/etc/passwd", None, {}, 404, "no such page"),
                ("path above the root", "GET", "/../api/state", None, {}, 404, "no such page"),
                ("wrong method", "GET", "/api/control", None, {}, 405, "POST only"),
                ("post to the page", "POST", "/", "{}", json_type, 405, "GET only"),
                ("not JSON typed", "POST", "/api/control", '{"control":"paper","values":["out"]}',
                 {"Content-Type": "text/plain"}, 415, "application/json"),
                ("malformed JSON", "POST", "/api/control", '{"control": "paper", ', json_type,
                 400, "not JSON"),
                ("not an object", "POST", "/api/control", "[1, 2]", json_type, 400, "object"),
                ("huge body", "POST", "/api/control",
                 json.dumps({"control": "paper", "values": ["out"], "pad": "x" * 100000}),
                 json_type, 413, "larger than"),
                ("unknown control", "POST", "/api/control", '{"control": "explode"}', json_type,
                 400, "no control named"),
                ("no control", "POST", "/api/control", '{"values": ["out"]}', json_type, 400,
                 "names no control"),
                ("word not among the control's", "POST", "/api/control",
                 '{"control": "paper", "values": ["sideways"]}', json_type, 400, "out, ok"),
                ("value missing", "POST", "/api/control", '{"control": "paper"}', json_type,
                 400, "missing"),
                ("too many values", "POST", "/api/control",
                 '{"control": "paper", "values": ["out", "ok"]}', json_type, 400, "takes 1"),
                ("status byte out of range", "POST", "/api/control",
                 '{"control": "status", "values": [9, 65]}', json_type, 422, "is not 0 to 3"),
                ("drawer out of range", "POST", "/api/control",
                 '{"control": "drawer", "values": [4, "open"]}', json_type, 422, "not 1 to 3"),
                ("number as text", "POST", "/api/control",
                 '{"control": "lasttx", "values": ["many"]}', json_type, 400, "not a number"),
                ("fraction", "POST", "/api/control",
                 '{"control": "lasttx", "values": [1.5]}', json_type, 400, "whole number"),
                ("bad clock", "POST", "/api/control",
                 '{"control": "clock", "values": ["2025-02-30 10:00"]}', json_type, 422,
                 "date and time"),
                ("plan with an unknown action", "POST", "/api/control",
                 '{"control": "at", "plan": {"target": "any", "point": "before-ack", '
                 '"action": "explode"}}', json_type, 400, "action"),
                ("plan with a delay out of range", "POST", "/api/control",
                 '{"control": "at", "plan": {"target": "command", "command": "$", '
                 '"point": "after-ack", "action": "delay", "values": [0]}}', json_type, 400,
                 "delay 0 is not"),
                ("foreign Host (DNS rebinding)", "POST", "/api/control",
                 '{"control": "paper", "values": ["out"]}',
                 {"Content-Type": "application/json", "Host": "evil.example:%d" % printer.port},
                 403, "Host"),
                ("foreign Host reading", "GET", "/api/state", None,
                 {"Host": "evil.example:%d" % printer.port}, 403, "Host"),
                ("another port in Host", "GET", "/", None,
                 {"Host": "127.0.0.1:%d" % (printer.port + 1)}, 403, "Host"),
                ("foreign Origin", "POST", "/api/control",
                 '{"control": "paper", "values": ["out"]}',
                 {"Content-Type": "application/json", "Origin": "http://evil.example"}, 403,
                 "this page"),
            ]
            for what, method, path, body, headers, expected, text in bad:
                status, reply_headers, reply = request(printer, method, path, body, headers)
                if status != expected:
                    fail("%s: %s %s answered %d, not %d: %s"
                         % (what, method, path, status, expected, reply))
                try:
                    error = json.loads(reply)["error"]
                except (ValueError, KeyError):
                    fail("%s: the answer is no JSON error: %r" % (what, reply))
                if text not in error:
                    fail("%s: the error %r does not say %r" % (what, error, text))
                if "Access-Control-Allow-Origin" in reply_headers:
                    fail("%s: the answer allows other origins" % what)
            after = comparable(state(printer))
            if after != before:
                fail("bad requests changed the printer:\n%s\n%s" % (before, after))

            # Good ones: through localhost, from the page's own origin.
            origin = {"Origin": "http://%s" % printer.address}
            status, _, reply = post_control(printer, {"control": "paper", "values": ["out"]},
                                            origin)
            if status != 200 or json.loads(reply) != {"applied": "paper out"}:
                fail("paper out answered %d: %s" % (status, reply))
            status, _, reply = request(printer, "GET", "/api/state", None,
                                       {"Host": "localhost:%d" % printer.port})
            paper_bit = [b for b in json.loads(reply)["status"][2]["bits"]
                         if b["name"] == "paper out"]
            if status != 200 or paper_bit[0]["value"] != 1:
                fail("paper out did not reach the status: %s" % reply)
            status, _, reply = post_control(printer, {
                "control": "at",
                "plan": {"target": "command", "command": "$", "occurrence": 2,
                         "point": "before-ack", "action": "drop"}})
            faults = state(printer)["switches"]["faults"]
            if status != 200 or "at '$'#2 before-ack drop" not in faults:
                fail("the fault plan was not armed: %d %s / %r" % (status, reply, faults))
            status, headers, controls = request(printer, "GET", "/api/controls")
            names = [c["name"] for c in json.loads(controls)["controls"]]
            if status != 200 or "paper" not in names or "at" not in names:
                fail("the controls table is not served: %s" % controls[:200])
            status, headers, page = request(printer, "GET", "/")
            if status != 200 or "text/html" not in headers.get("Content-Type", "") or \
                    "Content-Security-Policy" not in headers:
                fail("the page is not served as HTML with its policy: %d %s" % (status, headers))
        finally:
            printer.kill()
    print("ok")


if __name__ == "__main__":
    main()
