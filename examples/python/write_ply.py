#!/usr/bin/env python3
# Writes one frame set's points to a binary PLY file with NumPy, coloured where the depth
# is registered to colour: python3 write_ply.py [SOURCE] OUT.ply (SOURCE: a recording, a
# configuration, a serial or an index; the default sensor without one).
import sys

import numpy as np
import depthview

if len(sys.argv) not in (2, 3):
    sys.exit("usage: write_ply.py [SOURCE] OUT.ply")
source, out = (sys.argv[1], sys.argv[2]) if len(sys.argv) == 3 else (None, sys.argv[1])
with depthview.open(source) as cam:
    if cam.supports_registration:
        cam.registration = True
    frames = cam.wait_for_frames(timeout=5)
    while cam.supports_registration and not (frames.registered and frames.colour is not None):
        frames = cam.wait_for_frames(timeout=5)

points = frames.points()
seen = ~np.isnan(points[:, 2])  # pixels with no reading are NaN: left out of the file
fields = [("x", "<f4"), ("y", "<f4"), ("z", "<f4")]
colours = frames.point_colours()
if colours is not None:
    fields += [("red", "u1"), ("green", "u1"), ("blue", "u1")]
vertices = np.empty(int(seen.sum()), dtype=fields)
for axis, name in enumerate("xyz"):
    vertices[name] = points[seen, axis]
if colours is not None:
    for channel, name in enumerate(("red", "green", "blue")):
        vertices[name] = colours[seen, channel]

header = ["ply", "format binary_little_endian 1.0", "element vertex %d" % len(vertices)]
header += ["property %s %s" % ("float" if kind == "<f4" else "uchar", name) for name, kind in fields]
with open(out, "wb") as ply:
    ply.write(("\n".join(header + ["end_header"]) + "\n").encode("ascii"))
    ply.write(vertices.tobytes())
print("wrote %d points of depth frame %d to %s" % (len(vertices), frames.depth_id, out))
