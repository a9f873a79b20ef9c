"""The module as built for the Pi, under the emulator with that architecture's Python and
NumPy: it imports, lists the sensors, and reads a numbered recording at every pixel.
    check_on_this_architecture.py NUMBERED.oni"""
import platform
import sys

import numpy as np

import depthview
from numbered import numbered_colour, numbered_depth

devices = depthview.devices()
assert [d.serial for d in devices] == ["VS0001", "VS0002"], devices
with depthview.open(sys.argv[1]) as capture:
    frames = capture.wait_for_frames(timeout=60)
    frame = frames.depth_id - 1
    np.testing.assert_array_equal(frames.depth, numbered_depth(frame, 160, 120))
    np.testing.assert_array_equal(frames.colour, numbered_colour(frame, 160, 120))
    assert frames.points().shape == (160 * 120, 3)
print("depthview on %s: %d sensors, depth frame %d exact" % (platform.machine(), len(devices), frames.depth_id))
