"""What the Python module's tests share: the built module (PYTHONPATH, set by ctest), the
virtual sensor (OPEN_NI_INSTALL_PATH names its private module list) and recordings made
by the fixture writer, whose every pixel tells its frame and place."""
import os
import subprocess

import pytest

import depthview

FIXTURE_WRITER = os.environ["DEPTHVIEW_FIXTURE_WRITER"]
SENSOR_CONFIG = os.environ["DEPTHVIEW_SENSOR_CONFIG"]

# The recordings' field of view, as the fixture writer records it (a Kinect's).
FIELD_OF_VIEW = (1.0144686707507438, 0.78980943449644714)


def write_recording(path, *arguments):
    subprocess.run([FIXTURE_WRITER, *arguments[:1], str(path), *arguments[1:]], check=True,
                   stdout=subprocess.DEVNULL)
    return path


def frames_with_depth(capture):
    """The next frame set that has depth: a set may bring only a new colour frame, and the
    first ones on a slow machine only colour."""
    for _ in range(100):
        frames = capture.wait_for_frames(timeout=5)
        if frames.depth is not None:
            return frames
    raise AssertionError("100 frame sets without depth")


@pytest.fixture(scope="session")
def numbered(tmp_path_factory):
    """A 160 x 120 recording of 12 numbered frames, depth and colour."""
    return write_recording(tmp_path_factory.mktemp("recordings") / "numbered.oni", "numbered", "--frames", "12")


@pytest.fixture
def playing(numbered):
    with depthview.open(numbered) as capture:
        yield capture
