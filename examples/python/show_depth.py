#!/usr/bin/env python3
# Shows a sensor's depth (or a recording's: python3 show_depth.py take.oni) in false
# colour with OpenCV (python3-opencv), 0 to 4.5 m; q quits.
import sys

import cv2
import depthview

with depthview.open(sys.argv[1] if len(sys.argv) > 1 else None) as cam:
    while cv2.waitKey(1) & 0xFF != ord("q"):
        depth = cam.wait_for_frames(timeout=5).depth
        cv2.imshow("depth", cv2.applyColorMap(cv2.convertScaleAbs(depth, alpha=255 / 4500), cv2.COLORMAP_JET))
