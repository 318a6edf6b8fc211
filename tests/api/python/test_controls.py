"""The module's words come from the library's list of controls: each fault point and
action it offers arms a plan the library describes in the same words, and its lists are
the library's."""
import ctypes

import pytest

import fpdrv


def test_the_lists_are_the_librarys():
    lib = fpdrv._lib
    for listing, which in ((fpdrv.controls(), 0), (fpdrv.fault_targets(), 1),
                           (fpdrv.fault_points(), 2), (fpdrv.fault_actions(), 3)):
        assert [c.name for c in listing] == [
            lib.fpdrv_control_name(which, i).decode() for i in range(lib.fpdrv_control_count(which))]
    names = [c.name for c in fpdrv.controls()]
    assert len(names) == len(set(names))
    assert len(fpdrv.fault_points()) == 4 and len(fpdrv.fault_actions()) == 11
    condition = next(c for c in fpdrv.controls() if c.name == "condition")
    assert len(condition.params[0].words) == 12


@pytest.mark.parametrize("action", fpdrv.fault_actions(), ids=lambda a: a.name)
def test_every_action_arms_with_its_listed_arguments(action):
    # Each parameter at its highest value (a byte 0x41); the plan reads back in its words.
    args = [0x41 if p.kind == 3 else p.high for p in action.params]
    point = "before-ack" if action.name != "refuse-item" else "carried-out"
    if action.name in ("drop", "delay", "replace", "parity", "framing"):
        point = "after-ack"
    with fpdrv.open_virtual() as s:
        s.printer.arm_fault("*", point, action.name, *args, occurrence=2)
        (listed,) = s.printer.faults()
        assert listed.startswith(f"at '*'#2 {point} {action.name}"), listed


@pytest.mark.parametrize("point", fpdrv.fault_points(), ids=lambda p: p.name)
def test_every_point_arms(point):
    with fpdrv.open_virtual() as s:
        s.printer.arm_fault("any", point.name.replace("-", "_"), "burst", 3, reply_byte=2)
        shown = f"{point.name} 2" if point.params else point.name
        assert s.printer.faults() == [f"at any#1 {shown} burst 3 0x55 (seen 0)"]


def test_optional_arguments_take_the_listed_defaults_and_counts_are_checked():
    with fpdrv.open_virtual() as s:
        s.printer.arm_fault("$", "after-ack", "parity")
        assert s.printer.faults() == ["at '$'#1 after-ack parity 1 (seen 0)"]
        send = next(a for a in fpdrv.fault_actions() if a.name == "send")
        with pytest.raises(fpdrv.Error, match=f"send takes 1 to {send.params[0].most}"):
            s.printer.arm_fault("$", "before-ack", "send", *([1] * (send.params[0].most + 1)))
        with pytest.raises(fpdrv.Error, match="unknown action 'explode'"):
            s.printer.arm_fault("$", "before-ack", "explode")


def test_condition_and_job_words_reach_the_library():
    with fpdrv.open_virtual() as s:
        for word in next(c for c in fpdrv.controls() if c.name == "condition").params[0].words:
            s.printer.set_condition(word, True)
        for word in next(c for c in fpdrv.controls() if c.name == "job-print-time").params[0].words:
            s.printer.set_print_time(10, job=word)
        with pytest.raises(fpdrv.Error):
            s.printer.set_condition("sunny")
