"""OpenNI 1.x depth sensors and recordings as NumPy frame sets."""
import os
from types import TracebackType
from typing import List, Optional, Type, Union

import numpy as np
import numpy.typing as npt

class Error(RuntimeError):
    """A failure the library reported, with its own lines."""

class Device:
    """A sensor OpenNI can open, as depthview --list shows it."""
    @property
    def index(self) -> int: ...
    @property
    def serial(self) -> str: ...
    @property
    def vendor(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def creation_info(self) -> str: ...
    @property
    def usb_bus(self) -> Optional[int]: ...
    @property
    def usb_address(self) -> Optional[int]: ...

class Intrinsics:
    """A pinhole camera in pixels; the principal point is the image's centre."""
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def fx(self) -> float: ...
    @property
    def fy(self) -> float: ...
    @property
    def cx(self) -> float: ...
    @property
    def cy(self) -> float: ...
    @property
    def K(self) -> npt.NDArray[np.float64]:
        """The 3 x 3 camera matrix."""

class CaptureCounts:
    @property
    def depth_conversions(self) -> int: ...
    @property
    def colour_conversions(self) -> int: ...
    @property
    def frames_published(self) -> int: ...

class RecordingCounts:
    @property
    def depth_frames(self) -> int: ...
    @property
    def colour_frames(self) -> int: ...
    @property
    def dropped_frames(self) -> int: ...

class FrameSet:
    """The newest frame of each stream at one moment; immutable. Its arrays are
    read-only views of its memory and stay valid after the capture is closed."""
    @property
    def depth(self) -> Optional[npt.NDArray[np.uint16]]:
        """Height x width millimetres, 0 where there is no reading."""
    @property
    def depth_image(self) -> Optional[npt.NDArray[np.uint8]]:
        """Height x width x 4 RGBA: the depth as the capture colours it (grey), where the
        capture's depth_images is on; None otherwise."""
    @property
    def colour(self) -> Optional[npt.NDArray[np.uint8]]:
        """Height x width x 3 RGB."""
    @property
    def depth_id(self) -> int: ...
    @property
    def colour_id(self) -> int: ...
    @property
    def depth_timestamp_us(self) -> int: ...
    @property
    def colour_timestamp_us(self) -> int: ...
    @property
    def sequence(self) -> int:
        """Counts the sets published since the capture started, from 1."""
    @property
    def playback_frame(self) -> int:
        """The recording's frame number, from 1; 0 on a live sensor."""
    @property
    def registered(self) -> bool:
        """Whether the depth is seen from the colour camera."""
    @property
    def intrinsics(self) -> Optional[Intrinsics]:
        """The depth's camera."""
    def points(self) -> Optional[npt.NDArray[np.float32]]:
        """One point a depth pixel, row by row (N = width x height), x right, y down,
        z forward, in metres; NaN in all three where there is no reading."""
    def point_colours(self) -> Optional[npt.NDArray[np.uint8]]:
        """The points' RGB colours (N x 3) where the depth is registered to a colour
        image of its size; None otherwise."""

class Capture:
    """An opened sensor or recording, capturing on its own thread."""
    def wait_for_frames(self, timeout: float = 1.0) -> FrameSet:
        """A frame set newer than the last one handed out; TimeoutError after
        `timeout` seconds, and at once once closed. Other threads run meanwhile."""
    def latest_frames(self) -> Optional[FrameSet]: ...
    def close(self) -> None: ...
    def __enter__(self) -> "Capture": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def ready(self) -> bool: ...
    @property
    def device(self) -> Device: ...
    @property
    def depth_intrinsics(self) -> Optional[Intrinsics]: ...
    @property
    def colour_intrinsics(self) -> Optional[Intrinsics]: ...
    @property
    def capture_counts(self) -> CaptureCounts: ...
    @property
    def supports_registration(self) -> bool: ...
    registration: bool
    @property
    def supports_mirror(self) -> bool: ...
    mirror: bool
    depth_images: bool
    """Whether frame sets carry depth_image (off by default: the samples only, cheaper)."""
    @property
    def playing_recording(self) -> bool: ...
    paused: bool
    def step(self, frames: int = 1) -> None: ...
    def seek(self, frame: int) -> None: ...
    speed: float
    looping: bool
    @property
    def playback_frame(self) -> int: ...
    @property
    def playback_frame_count(self) -> int: ...
    def start_recording(self, path: Union[str, "os.PathLike[str]"], lossless: bool = False) -> None: ...
    def stop_recording(self) -> RecordingCounts: ...
    @property
    def recording(self) -> bool: ...
    @property
    def recording_counts(self) -> RecordingCounts: ...

def devices() -> List[Device]: ...
def open(source: Union[None, int, str, "os.PathLike[str]"] = None, depth_images: bool = False) -> Capture: ...
def set_log_level(level: str) -> None: ...
