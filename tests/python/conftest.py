"""What the Python module's tests share: the built module (PYTHONPATH, set by ctest), the
virtual sensor (OPEN_NI_INSTALL_PATH names its private module list) and recordings made
by the fixture writer, whose every pixel tells its frame and place."""
import os
import subprocess

import numpy as np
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


def numbered_depth(frame, width, height):
    """Depth of frame `frame` (from 0) of a numbered recording, as the writer makes it."""
    y, x = np.mgrid[0:height, 0:width]
    return np.where((x + y + frame) % 13 == 0, 0, 500 + (37 * frame + x + 7 * y) % 4000).astype(np.uint16)


def numbered_colour(frame, width, height):
    y, x = np.mgrid[0:height, 0:width]
    return np.stack([x % 256, y % 256, np.full_like(x, frame % 256)], axis=-1).astype(np.uint8)


@pytest.fixture(scope="session")
def numbered(tmp_path_factory):
    """A 160 x 120 recording of 12 numbered frames, depth and colour."""
    return write_recording(tmp_path_factory.mktemp("recordings") / "numbered.oni", "numbered", "--frames", "12")


@pytest.fixture
def playing(numbered):
    with depthview.open(numbered) as capture:
        yield capture
