"""Recording a library session and replaying it: the replay answers as the printer did, a
call that sends another byte is caught, and a file that is no whole recording is refused
naming its line."""
import pytest

import fpdrv

START = ("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")
CLOCK = (2025, 1, 25, 14, 30)


def receipt(s, price):
    return [s.CFSTART(*START), s.CFBEGINTIC(0),
            s.CFLINETICK(101, "Sok", "A", "szt", price, 1000, -1),
            s.CFENDTICKE(0, 0, 6, price), s.CFGETTIME()]


@pytest.fixture
def recording(tmp_path):
    path = tmp_path / "session.rec"
    with fpdrv.open_virtual(clock=CLOCK, pc_time=(9, 15, 0), record=path) as s:
        results = receipt(s, 599)
    assert results == [0, 0, 0, 0, (0, 14, 30)]
    return path, results


def test_a_replay_answers_as_the_recorded_printer(recording, tmp_path):
    path, results = recording
    text = path.read_text()
    assert "printer clock 2025-01-25 14:30\npc-time 09:15:00\n" in text
    assert "> 1B 07  ; receipt total" in text
    again = tmp_path / "again.rec"
    with fpdrv.open_replay(path, record=again) as s:
        assert receipt(s, 599) == results
        s.check_replay(at_end=True)
        with pytest.raises(fpdrv.Error) as caught:  # a replay has no virtual printer
            s.printer.set_paper_out(True)
        assert caught.value.status == fpdrv.Status.NOT_SUPPORTED
    body = [line for line in again.read_text().splitlines()[4:] if not line.startswith("start")]
    assert body == [line for line in text.splitlines()[5:] if not line.startswith("start")]


def test_another_price_is_caught_and_the_printer_falls_silent(recording):
    path, _ = recording
    with fpdrv.open_replay(path) as s:
        assert s.CFSTART(*START) == 0
        s.check_replay()
        assert s.CFBEGINTIC(0) == 0
        assert s.CFLINETICK(101, "Sok", "A", "szt", 699, 1000, -1) == -2  # no answer now
        with pytest.raises(fpdrv.Error) as caught:
            s.check_replay()
        assert caught.value.status == fpdrv.Status.REPLAY_DIFFERS
        assert "differs: expected" in caught.value.detail
        assert caught.value.detail.endswith("during CFLINETICK")


def test_a_replay_that_stops_short_differs_at_its_end(recording):
    path, _ = recording
    with fpdrv.open_replay(path) as s:
        assert s.CFSTART(*START) == 0
        s.check_replay()  # so far so good
        with pytest.raises(fpdrv.Error) as caught:
            s.check_replay(at_end=True)
        assert "stopped short" in caught.value.detail


def test_bad_recordings_and_sessions(recording, tmp_path):
    path, _ = recording
    cut = tmp_path / "cut.rec"
    lines = path.read_text().splitlines(keepends=True)
    cut.write_text("".join(lines[:20]))
    with pytest.raises(fpdrv.Error) as caught:
        fpdrv.open_replay(cut)
    assert caught.value.status == fpdrv.Status.RECORDING
    assert caught.value.detail.startswith(f"{cut}:20: the recording has no end line")
    with pytest.raises(fpdrv.Error) as caught:
        fpdrv.open_virtual(record=tmp_path / "no" / "such" / "folder.rec")
    assert caught.value.status == fpdrv.Status.RECORDING
    assert "cannot write" in caught.value.detail
    with fpdrv.open_virtual() as s:
        with pytest.raises(fpdrv.Error) as caught:
            s.check_replay()
        assert caught.value.status == fpdrv.Status.NOT_SUPPORTED
