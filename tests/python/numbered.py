"""What the fixture writer's numbered recordings hold, computed as it makes them: every
pixel tells its frame (from 0) and its place."""
import numpy as np


def numbered_depth(frame, width, height):
    y, x = np.mgrid[0:height, 0:width]
    return np.where((x + y + frame) % 13 == 0, 0, 500 + (37 * frame + x + 7 * y) % 4000).astype(np.uint16)


def numbered_colour(frame, width, height):
    y, x = np.mgrid[0:height, 0:width]
    return np.stack([x % 256, y % 256, np.full_like(x, frame % 256)], axis=-1).astype(np.uint8)
