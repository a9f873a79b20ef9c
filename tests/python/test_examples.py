"""The Python examples as a user runs them, their output read by another implementation."""
import os
import re
import subprocess
import sys

import numpy as np

from numbered import numbered_depth

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")
POINT_CLOUD_READER = os.path.join(os.path.dirname(__file__), "..", "support", "read-point-cloud.py")


def test_write_ply_writes_the_frames_points_that_open3d_reads_back(numbered, tmp_path):
    out = tmp_path / "points.ply"
    said = subprocess.run([sys.executable, os.path.join(EXAMPLES, "write_ply.py"), str(numbered), str(out)],
                          check=True, capture_output=True, text=True).stdout
    count, frame = map(int, re.search(r"wrote (\d+) points of depth frame (\d+)", said).groups())
    depth = numbered_depth(frame - 1, 160, 120)
    assert count == np.count_nonzero(depth)
    # Open3D is not ours and not built with the sanitizers the module may run under.
    plain = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    read = subprocess.run([sys.executable, POINT_CLOUD_READER, str(out)], check=True, capture_output=True,
                          text=True, env=plain).stdout.split("\n")
    points = np.array([[float(v) for v in line.split()] for line in read if line])
    assert points.shape == (count, 3)  # the recording is not registered: no colours
    np.testing.assert_allclose(points[:, 2], depth[depth > 0] / 1000.0, rtol=1e-6)
