#!/usr/bin/env python3
# Reads a point cloud file with Open3D (an implementation of PLY and PCD other than ours)
# and prints a line per point, "x y z" and, where the file has colours, "r g b" (0-255);
# nan where there is no reading.
import sys

import open3d

cloud = open3d.io.read_point_cloud(sys.argv[1], remove_nan_points=False, remove_infinite_points=False)
colours = cloud.colors if cloud.has_colors() else None
for i, p in enumerate(cloud.points):
    line = "%r %r %r" % (float(p[0]), float(p[1]), float(p[2]))
    if colours is not None:
        line += " %d %d %d" % tuple(round(c * 255) for c in colours[i])
    print(line)
