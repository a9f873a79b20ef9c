"""Live sensors (the virtual sensor's two devices): listing, opening by serial and index,
two at once, the controls, recording, and threads that go on while one waits."""
import threading
import time

import numpy as np
import pytest

import depthview
from conftest import SENSOR_CONFIG, frames_with_depth


def test_devices_lists_both_virtual_sensors_in_order():
    found = depthview.devices()
    assert [(d.index, d.serial) for d in found] == [(0, "VS0001"), (1, "VS0002")]
    assert all(d.vendor == "depthview" for d in found)
    assert "VS0002" in repr(found[1])


def test_two_sensors_by_serial_at_once():
    with depthview.open("VS0001") as first, depthview.open("VS0002") as second:
        assert first.device.serial == "VS0001" and second.device.serial == "VS0002"
        for capture in (first, second):
            earlier = frames_with_depth(capture)
            later = frames_with_depth(capture)
            for _ in range(100):  # a set may bring only a new colour frame
                if later.depth_id != earlier.depth_id:
                    break
                later = frames_with_depth(capture)
            assert later.depth_id > earlier.depth_id and later.depth_timestamp_us > earlier.depth_timestamp_us
            assert later.playback_frame == 0 and not capture.playing_recording


@pytest.mark.parametrize("source, line", [
    ("VS9999", "no sensor with serial VS9999: OpenNI finds 2"),
    (7, "no sensor 7: OpenNI finds 2"),
])
def test_a_sensor_that_is_not_there_raises_naming_the_ones_that_are(source, line):
    with pytest.raises(depthview.Error, match=line) as raised:
        depthview.open(source)
    assert "VS0001" in str(raised.value) and "VS0002" in str(raised.value)


def test_the_default_and_a_configuration_open_the_first_sensor():
    for source in (None, SENSOR_CONFIG):
        with depthview.open(source) as capture:
            assert capture.device.serial == "VS0001"
            assert frames_with_depth(capture).depth is not None


def test_registration_colours_the_points_and_mirror_turns():
    with depthview.open(1) as capture:
        assert capture.supports_registration and not capture.registration
        capture.registration = True
        frames = capture.wait_for_frames(timeout=5)
        while not frames.registered or frames.colour is None:
            frames = capture.wait_for_frames(timeout=5)
        colours = frames.point_colours()
        assert colours.shape == (frames.depth.size, 3)
        np.testing.assert_array_equal(colours, frames.colour.reshape(-1, 3))
        assert capture.supports_mirror
        capture.mirror = not capture.mirror
        with pytest.raises(depthview.Error, match="needs a recording"):
            capture.paused = True


def test_a_recording_made_here_plays_back_with_its_counts(tmp_path):
    path = tmp_path / "made.oni"
    with depthview.open() as capture:
        capture.start_recording(path, lossless=True)
        assert capture.recording
        with pytest.raises(depthview.Error, match="already"):
            capture.start_recording(tmp_path / "second.oni")
        depth_ids = set()
        while len(depth_ids) < 10:  # a frame set may bring only a new colour frame
            depth_ids.add(capture.wait_for_frames(timeout=5).depth_id)
        counts = capture.stop_recording()
        assert not capture.recording and counts.depth_frames >= 5
    with depthview.open(path) as played:
        assert played.playback_frame_count == counts.depth_frames
        assert frames_with_depth(played).depth.shape == (240, 320)
    with depthview.open() as capture, pytest.raises(depthview.Error, match="exists"):
        capture.start_recording(path)


def test_other_threads_run_while_one_waits(numbered):
    """A wait lets the GIL go: a reader of a live sensor and plain Python go on meanwhile."""
    with depthview.open(numbered) as paused, depthview.open() as live:
        paused.paused = True
        paused.latest_frames()
        outcome = []

        def wait():
            try:
                paused.wait_for_frames(timeout=60)
            except TimeoutError as timed_out:
                outcome.append(str(timed_out))

        waiter = threading.Thread(target=wait)
        waiter.start()
        read = [live.wait_for_frames(timeout=5).depth_id for _ in range(5)]
        assert waiter.is_alive() and read == sorted(read)
        # Closing the capture it waits on ends the wait at once, with TimeoutError.
        paused.close()
        waiter.join(timeout=30)
        assert not waiter.is_alive() and "closed" in outcome[0]


def test_closing_in_a_with_block_stops_the_capture():
    with depthview.open() as capture:
        capture.wait_for_frames(timeout=5)
    assert capture.closed and not capture.ready
    started = time.monotonic()
    with pytest.raises(TimeoutError):
        capture.wait_for_frames(timeout=30)
    assert time.monotonic() - started < 30
