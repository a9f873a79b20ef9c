"""OpenNI 1.x depth sensors and recordings as NumPy frame sets.

    import depthview
    with depthview.open() as cam:
        frames = cam.wait_for_frames()
        h, w = frames.depth.shape
        print(frames.depth[h // 2, w // 2], "mm at the centre")

Arrays share the frame set's memory (read-only); a frame set and its arrays stay valid
after the capture is closed.
"""
import os as _os

from ._depthview import (
    Capture,
    CaptureCounts,
    Device,
    Error,
    FrameSet,
    Intrinsics,
    RecordingCounts,
    devices,
    set_log_level,
)
from . import _depthview

__all__ = [
    "Capture",
    "CaptureCounts",
    "Device",
    "Error",
    "FrameSet",
    "Intrinsics",
    "RecordingCounts",
    "devices",
    "open",
    "set_log_level",
]

# A configuration beside the package (the build tree's copy) goes before the installed one.
_beside = _os.path.join(_os.path.dirname(__file__), "data", "OpenNIGrabber_config.xml")


def open(source=None, depth_images=False):
    """Opens a sensor or a recording and starts capturing.

    source: None for the default configuration (/etc/depthview/OpenNIGrabber_config.xml
    once installed); an int, the sensor of that index as devices() numbers them; a
    str or path: an OpenNI configuration (.xml) or recording (.oni), or else a
    sensor's serial. depth_images: frame sets carry depth_image, the depth in grey, from
    the first frame (Capture.depth_images turns it on or off later). Raises
    depthview.Error with the library's own lines when nothing opens.
    """
    if source is None:
        text = ""
    elif isinstance(source, bool):
        raise TypeError("source must be a sensor index, a serial, or a path, not a bool")
    elif isinstance(source, int):
        text = str(source)
    else:
        text = _os.fspath(source)
        if isinstance(text, bytes):
            text = _os.fsdecode(text)
    return _depthview._open(text, _beside if _os.path.isfile(_beside) else "", bool(depth_images))
