"""Frame sets of recordings: every pixel, the IDs and stamps, the camera and its points,
the arrays' lifetime, the playback controls and the errors."""
import gc
import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import depthview
from conftest import FIELD_OF_VIEW, frames_with_depth
from numbered import numbered_colour, numbered_depth

WIDTH, HEIGHT, FRAMES = 160, 120, 12


def test_arrays_hold_each_of_the_recordings_frames_at_every_pixel(numbered):
    # (Asked at open: a frame taken before depth_images is turned on has no grey picture.)
    with depthview.open(numbered, depth_images=True) as playing:
        assert playing.depth_images
        check_each_frame(playing)


def check_each_frame(playing):
    coloured = 0
    playing.paused = True
    playing.seek(1)
    for number in range(1, FRAMES + 1):
        if number > 1:
            playing.step(1)
        frames = playing.wait_for_frames(timeout=5)
        assert frames.depth_id == frames.playback_frame == number
        assert frames.depth.shape == (HEIGHT, WIDTH) and frames.depth.dtype == np.uint16
        np.testing.assert_array_equal(frames.depth, numbered_depth(number - 1, WIDTH, HEIGHT))
        # (Sought back to the first frame before any colour came, colour may have none yet.)
        if frames.colour is not None:
            coloured += 1
            assert frames.colour.shape == (HEIGHT, WIDTH, 3) and frames.colour.dtype == np.uint8
            np.testing.assert_array_equal(frames.colour, numbered_colour(frames.colour_id - 1, WIDTH, HEIGHT))
        assert frames.depth_image.shape == (HEIGHT, WIDTH, 4)
        # The grey the capture made: a reading is opaque, none is transparent.
        np.testing.assert_array_equal(frames.depth_image[..., 3] == 255, frames.depth > 0)
    assert coloured >= FRAMES - 2, "colour came with the frames stepped to"


def test_ids_and_stamps_rise_while_it_plays(playing):
    """In order: each set newer than the one before, to the end (a slow reader may miss some)."""
    previous = frames_with_depth(playing)
    while previous.depth_id < FRAMES:
        frames = frames_with_depth(playing)
        if frames.depth_id < previous.depth_id:
            break  # looped to the start: sets after the last frame were missed
        assert frames.sequence > previous.sequence
        assert frames.depth_id >= previous.depth_id and frames.colour_id >= previous.colour_id
        assert frames.depth_id > previous.depth_id or frames.colour_id > previous.colour_id
        assert frames.depth_timestamp_us >= previous.depth_timestamp_us
        assert (frames.depth_timestamp_us > previous.depth_timestamp_us) == (frames.depth_id > previous.depth_id)
        np.testing.assert_array_equal(frames.depth, numbered_depth(frames.depth_id - 1, WIDTH, HEIGHT))
        previous = frames


def test_arrays_share_the_frame_sets_memory_and_are_read_only(playing):
    frames = frames_with_depth(playing)
    assert not playing.depth_images and frames.depth_image is None, "no grey picture unless asked for"
    first, again = frames.depth, frames.depth
    assert np.shares_memory(first, again)
    assert not first.flags.writeable and not frames.colour.flags.writeable
    with pytest.raises(ValueError):
        first[0, 0] = 1


def test_arrays_stay_valid_after_the_capture_is_gone(numbered):
    capture = depthview.open(numbered)
    frames = frames_with_depth(capture)
    depth, colour = frames.depth, frames.colour
    corner = frames.depth[:10, :10]  # a view of a view
    expected = numbered_depth(frames.depth_id - 1, WIDTH, HEIGHT)
    capture.close()
    del capture, frames
    gc.collect()
    # Newer frames going through the capture's pool must not have reused these buffers.
    with depthview.open(numbered) as other:
        for _ in range(5):
            other.wait_for_frames(timeout=5)
    np.testing.assert_array_equal(depth, expected)
    np.testing.assert_array_equal(corner, expected[:10, :10])
    assert colour.shape == (HEIGHT, WIDTH, 3)


def test_intrinsics_follow_the_field_of_view(playing):
    camera = playing.depth_intrinsics
    assert (camera.width, camera.height) == (WIDTH, HEIGHT)
    assert camera.fx == pytest.approx(WIDTH / 2 / math.tan(FIELD_OF_VIEW[0] / 2))
    assert camera.fy == pytest.approx(HEIGHT / 2 / math.tan(FIELD_OF_VIEW[1] / 2))
    assert (camera.cx, camera.cy) == ((WIDTH - 1) / 2, (HEIGHT - 1) / 2)
    np.testing.assert_allclose(camera.K, [[camera.fx, 0, camera.cx], [0, camera.fy, camera.cy], [0, 0, 1]])
    frames = frames_with_depth(playing)
    assert frames.intrinsics.fx == camera.fx
    assert playing.colour_intrinsics.fx == pytest.approx(camera.fx)


def test_points_lie_on_their_pixels_rays_at_depth_over_1000(playing):
    frames = frames_with_depth(playing)
    points = frames.points()
    assert points.shape == (WIDTH * HEIGHT, 3) and points.dtype == np.float32
    camera = frames.intrinsics
    depth = frames.depth.reshape(-1)
    rows, columns = np.divmod(np.arange(WIDTH * HEIGHT), WIDTH)
    reading = depth > 0
    assert np.isnan(points[~reading]).all()
    z = depth[reading] / 1000.0
    np.testing.assert_allclose(points[reading, 2], z, rtol=1e-6)
    np.testing.assert_allclose(points[reading, 0], (columns[reading] - camera.cx) / camera.fx * z, rtol=1e-5, atol=1e-6)
    np.testing.assert_allclose(points[reading, 1], (rows[reading] - camera.cy) / camera.fy * z, rtol=1e-5, atol=1e-6)
    # The recording's depth is not registered: no colours go with the points.
    assert not frames.registered and frames.point_colours() is None


def test_wait_times_out_when_no_frame_comes_and_at_once_once_closed(playing):
    playing.wait_for_frames(timeout=5)
    playing.paused = True
    playing.latest_frames()  # whatever came before the pause is handed out
    started = time.monotonic()
    with pytest.raises(TimeoutError, match="within 0.3 s"):
        playing.wait_for_frames(timeout=0.3)
    assert time.monotonic() - started >= 0.3
    playing.close()
    assert playing.closed and playing.latest_frames() is None
    with pytest.raises(TimeoutError, match="closed"):
        playing.wait_for_frames(timeout=30)
    with pytest.raises(depthview.Error, match="closed"):
        playing.paused = False


def test_a_signal_ends_a_long_wait(playing):
    """Ctrl+C (here SIGINT with a handler of the test's) is not held up by a wait."""
    class Interrupted(Exception):
        pass

    def interrupt(signum, frame):
        raise Interrupted()

    playing.paused = True
    playing.latest_frames()
    before = signal.signal(signal.SIGINT, interrupt)
    try:
        threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        started = time.monotonic()
        with pytest.raises(Interrupted):
            playing.wait_for_frames(timeout=60)
        assert time.monotonic() - started < 60
    finally:
        signal.signal(signal.SIGINT, before)
    assert not playing.closed  # the capture goes on


def test_playback_pauses_steps_seeks_and_stops_at_the_end(playing):
    assert playing.playing_recording and playing.playback_frame_count == FRAMES
    playing.paused = True
    playing.seek(5)
    assert playing.wait_for_frames(timeout=5).depth_id == 5
    playing.step(2)
    frames = playing.wait_for_frames(timeout=5)
    assert frames.depth_id == 7 and playing.playback_frame == 7
    np.testing.assert_array_equal(frames.depth, numbered_depth(6, WIDTH, HEIGHT))
    playing.looping = False
    playing.speed = 4
    assert playing.speed == 4
    playing.paused = False
    last = frames
    while last.depth_id != FRAMES:
        last = playing.wait_for_frames(timeout=5)
    with pytest.raises(TimeoutError):
        playing.wait_for_frames(timeout=0.5)


@pytest.mark.parametrize("control, message", [
    (lambda c: setattr(c, "speed", 100), "from 1/16 to 16"),
    (lambda c: c.seek(FRAMES + 1), "of 1 to 12"),
    (lambda c: c.step(1), "paused"),
    (lambda c: c.stop_recording(), "nothing is being recorded"),
])
def test_refused_controls_raise_and_change_nothing(playing, control, message):
    with pytest.raises(depthview.Error, match=message):
        control(playing)
    assert playing.speed == 1 and not playing.paused


@pytest.mark.parametrize("damage, line", [
    (lambda path: path.write_bytes(b"not a recording at all\n" * 40), "cannot play the recording"),
    (lambda path: path.write_bytes(b""), "cannot play the recording"),
    (None, "no such file"),
])
def test_a_damaged_or_missing_recording_raises_with_the_librarys_line(tmp_path, damage, line):
    path = tmp_path / "damaged.oni"
    if damage is not None:
        damage(path)
    with pytest.raises(depthview.Error, match=line) as raised:
        depthview.open(path)
    assert str(path) in str(raised.value)


def test_a_recording_cut_short_raises_or_plays_what_it_holds(tmp_path, numbered):
    cut = tmp_path / "cut.oni"
    cut.write_bytes(numbered.read_bytes()[: numbered.stat().st_size // 3])
    try:
        capture = depthview.open(cut)
    except depthview.Error as refused:
        assert str(cut) in str(refused)
        return
    with capture:
        frames = frames_with_depth(capture)
        np.testing.assert_array_equal(frames.depth, numbered_depth(frames.depth_id - 1, WIDTH, HEIGHT))
